#pragma once
// Copying the lines of another bill into the bill being edited (the "参考"
// buttons and menus of the partner and stock bills), GUI-free. What a copy
// takes is data (CopySource); what a kind does to each copied line beyond
// that (recalculation, sale prices, stock cost) is a callback it gives.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lc {
class IniFile;
class RecordRow;
struct PickerContext;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

class BillDocument;

// One value taken over: the source's field into the target's field.
struct FieldCopy {
    QString source; // "WDSL"
    QString target; // "SL"
};

// What the chosen number does to the target's header.
enum class HeaderLink {
    Keep,        // nothing
    SetToNumber, // linkField := the chosen number (the receipt's ID_DHD)
    Clear,       // linkField := '' (copying from a receipt empties ID_DHD)
};

// How the source lines are read.
enum class SourceShape {
    Lines,       // the bill's lines in XH order
    GoodsTotals, // one row per goods and colour, SL summed, joined with the goods
                 // (BM_SP columns beside SPBM, YSBM, YSMC, SL), by category and code
};

// Where copied lines go.
enum class LinePlacement {
    ReuseEmptyCurrent, // the current line when it has no goods, then appended lines
    AlwaysAppend,      // every source line becomes a new line
};

// One source a kind can copy from: the picker's table and caption, the
// lines' table and which of their fields go where.
struct CopySource {
    QString menuCaption;  // "采购订货单(&D)"
    QString headerTable;  // "DHD_ZB": what the reference-bill picker lists
    QString caption;      // "采购订货单": the picker's kind caption
    QString lineTable;    // "DHD_MX"
    SourceShape shape = SourceShape::Lines;
    // The source lines' fields and the target fields they fill (identifiers
    // of the schema; a target field the bill lacks is a programming error).
    QList<FieldCopy> fields;
    // Only lines whose field is above 0 (an order's open quantity WDSL);
    // empty: every line, also one with nothing left to take.
    QString positiveOnly;
    LinePlacement placement = LinePlacement::ReuseEmptyCurrent;
    // The header field the chosen number links, and how.
    QString linkField;
    HeaderLink link = HeaderLink::Keep;
    // Fields of the source's header copied into the target's header (a return
    // takes the customer and handler of the sale) and into every copied line
    // (a transfer's lines name the receipt's supplier).
    QList<FieldCopy> headerFields;
    QList<FieldCopy> headerToLines;
    // The picker lists only the bill's partner's bills when asked to (false:
    // the picker gets no partner, as for replenishment requests).
    bool byPartner = true;
};

// What a kind does to a line after its values were copied: `source` is the
// source row the line came from. It runs with the document's recalculation
// allowed, so the kind's pricing (RecalcBillLine on "SL") works as when typed.
using LineDerivation = std::function<void(BillDocument& doc, int row, const RecordRow& source)>;

// Copies the lines of source bill `number` into `doc` (open, not approved)
// and links the header. Lines are filled with recalculation off (in one
// batch), then `derive` runs line by line, then the kind's totals. The first
// line becomes current. Returns the number of lines copied: 0, with nothing
// changed, for an unknown bill or a document that is not open or is
// approved; 0 for a known bill without lines (its header fields and link
// are still taken). Throws db::DbError.
int copyLinesFrom(db::Database& db, BillDocument& doc, const CopySource& source, const QString& number,
                  const LineDerivation& derive = {});

// The "参考" of a bill window: the reference-bill picker (core/Pickers.h
// chooseReferenceBill) over the source's bills, given the bill's partner when
// the source lists by partner, in `mode`; then copyLinesFrom the chosen bill.
// Returns the number of lines copied, -1 when no bill was chosen or the
// bill is not open or is approved (the picker then does not open). Throws
// db::DbError.
int copyFromChosenBill(const PickerContext& ctx, BillDocument& doc, const CopySource& source, IniFile* defaultIni,
                       const LineDerivation& derive = {}, int mode = 0);

// The sources a kind's "参考" offers, in menu order: RKD (orders, receipts),
// THD (receipts), DHD (orders, replenishment requests), XSD (sales orders,
// sales issues), XTD (sales issues), XDD (sales orders), DBD (receipts,
// transfers). Empty for any other kind. What the lists leave to the kind's
// derivation: the receipt's recalculation and sale prices, the sales issue's
// stock cost and warranty end, the sales order's stock, the transfer's prices.
QList<CopySource> copySourcesFor(const QString& kind);

} // namespace lc::bills
