#pragma once
// The stock count: the count bill PDD (book against counted quantity, its
// two generators, the selection and the posting of the differences), the
// preparation rows PDD_FB of a warehouse with the data-collector import, and
// the two missed-goods lists.

#include "bills/BillDescriptor.h"
#include "core/Decimal.h"
#include "platform/SheetReader.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lc {
class Interaction;
class RecordSet;
struct LoginState;
struct PickerContext;
namespace db {
class Database;
}
} // namespace lc

namespace lc::stock {

using bills::BillDescriptor;
using bills::BillDocument;

// 盘点单: lines of one warehouse with the book quantity ZMSL, the counted
// quantity SPSL, the difference SL = SPSL - ZMSL and its value JE = DJ x SL.
// Only selected lines (FLAG 'T') count in ZSL/ZJE; the approval's save
// removes the others, then posts each line's SL and JE into its stock row
// (after checking, unless switched off for the document, that the row
// still holds ZMSL; a serial counted in that is in stock elsewhere is
// refused, unless repeated serials are allowed). Another warehouse (CKBM) empties the lines; when there
// are any, it asks first (countWarehouseQuestion) and a No keeps the old one.
const BillDescriptor& countBill();

// The valuation price column of the option GG_XTBL.DJ_PDD: CBJJ (the stock
// row's cost) for "成本价", empty or an unknown text, else PFJ, LSJ, HYJ,
// P1..P5 of the goods.
QString countValuationField(const QString& option);
QString readCountValuationField(db::Database& db);

// "[审核通过]时先验证[帐面数量]是否变化": on for every document unless switched
// off for it (a switch of the document's window, kept with the document).
void setCountBookCheck(BillDocument& doc, bool check);
bool countBookCheck(const BillDocument& doc);
QString countBookChangedMessage(const Decimal& stockQuantity);
// "更换仓库将清空该盘点单的全部明细，您确信要更换[仓库]吗?"
QString countWarehouseQuestion();

// The header's warehouse must be set; "请先填写[仓库]！" otherwise. Also
// false (silently) without an open bill that is not approved.
bool countMayGenerate(const BillDocument& doc, Interaction& ui);

// From the saved preparation rows of the warehouse, in XH order, the rows of
// one goods summed (the goods' place and fields those of its first row):
// no line when the counted quantity equals the book (the sum of the
// non-zero stock rows of the goods); else one line per such stock row in
// colour-and-serial order, the whole difference on the last one; one line of
// its own when the goods has no stock. Asks before replacing lines; shows
// the congratulation when no line results. Returns the lines written, -1
// when nothing was done.
int generateCountFromPreparation(db::Database& db, BillDocument& doc, const QString& valuationField,
                                 Interaction& ui);

// One line per stock row of the warehouse (quantity above 0 unless
// `withNonPositive`), of a category and its sub-categories ("%" or empty:
// all) and a storage-bin prefix; unselected, no difference yet.
struct CountBookFilter {
    QString category;
    QString location;
    bool withNonPositive = false;
};
int generateCountFromBook(db::Database& db, BillDocument& doc, const CountBookFilter& filter,
                          const QString& valuationField, Interaction& ui);

// "全选"/"全撤": FLAG of every line, then the totals.
void selectCountLines(BillDocument& doc, bool selected, Interaction* ui);

// The selected lines' SL and JE into ZSL/ZJE.
void recalcCountTotals(BillDocument& doc, Interaction* ui);

// Fills a hand-entered line (selected, no difference yet) from the
// warehouse's stock row of its goods, colour and serial, or the goods' only
// row when the line has neither: colour, serial, ZMSL = SPSL = KCSL, KCJE,
// DJ = its CBJJ for the cost valuation (else the goods' price column).
void fillCountLineFromStock(db::Database& db, BillDocument& doc, int row, const QString& valuationField);

// --- preparation rows (PDD_FB) --------------------------------------------------------------

// Opens the warehouse's saved rows in XH order.
void openPreparationRows(db::Database& db, RecordSet& rows, const QString& warehouse);
// Rows without goods are dropped, the others numbered 1..n, all written in
// one transaction (the warehouse's stored rows replaced); the set is opened
// again on what is stored. "保存成功！" or "保存失败！原因：".
bool savePreparationRows(db::Database& db, RecordSet& rows, const QString& warehouse, Interaction& ui);

// A goods found by a scan or typed text (barcode, code or initials, goods in
// use); several open the match list. Scanning (`scan`): when the current row
// holds goods, a row of the same goods gains 1, else a new row with 1; an
// empty current row is filled. Typed: the current row takes the goods.
bool addPreparationGoods(const PickerContext& ctx, RecordSet& rows, const QString& text, bool scan);
// The goods picker: each chosen goods fills a row by its code, the first the
// current row, the others rows appended after it. False when cancelled.
bool pickPreparationGoods(const PickerContext& ctx, RecordSet& rows);
// What the preparation window's 热键[&H] shows.
QString preparationHotKeyHint();

// One sheet row of a data collector: barcode in column 1, quantity in 2;
// the first sheet row holds the titles.
struct CollectorRow {
    int sheetRow = 0; // 1-based, as the spreadsheet numbers it
    QString barcode;
    QString goodsCode;
    Decimal quantity;
};
struct CollectorImport {
    QList<CollectorRow> rows;     // what replaces the window's rows, in sheet order
    QList<int> emptyBarcode;      // sheet rows without barcode (skipped)
    QList<int> defaultedQuantity; // empty or 0 quantity: counted as 1
    QStringList unknown;          // "第5行：条码[...]" (skipped)
    QStringList malformed;        // "第6行：数量[abc]" (skipped)
    // The report shown after the import.
    QString report() const;
};
// Reads and checks every row first (no change to anything).
CollectorImport readCollectorSheet(db::Database& db, const Sheet& sheet);
// Reads the file and, when it could be read, replaces every row of the
// window by the sheet's good rows in one step and shows the report. An
// unreadable file changes nothing ("导入失败！原因：..."). Returns whether
// the rows were replaced.
bool importCollectorFile(db::Database& db, RecordSet& rows, const QString& path, Interaction& ui);
// The general import's completion: empty goods names and units of rows
// whose code is a goods.
void completePreparationRows(db::Database& db, RecordSet& rows);

// --- missed goods -----------------------------------------------------------------------------
struct MissedGoodsFilter {
    QString category; // "%" or empty: all
    QString location; // storage-bin prefix
};
// 漏盘商品明细表 of the preparation: each goods and colour of the
// warehouse's stock whose goods has no saved preparation row, summed.
void openMissedPreparationGoods(db::Database& db, RecordSet& rows, const QString& warehouse,
                                const MissedGoodsFilter& filter);
// Of a saved count bill: every stock row of the warehouse whose goods and
// serial the bill has no line of.
void openMissedCountGoods(db::Database& db, RecordSet& rows, const QString& billNo, const QString& warehouse,
                          const MissedGoodsFilter& filter);

} // namespace lc::stock
