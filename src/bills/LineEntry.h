#pragma once
// Goods-line entry of every bill kind, GUI-free: goods by barcode, code or
// initials (or from the pickers), colour, serial or card numbers, the line
// supplier, the scan box, the first price of a line and the completion of
// imported lines. What differs between kinds is data (LineEntryRules in the
// descriptor); what the user chose in the window (supplier's last price,
// per-store sale prices, the bill discount) is set on the service.
//
// Questions and pickers go through the document's Interaction and the core
// picker registry. Every entry acts only on an open bill that is not
// approved. The returned bool of the typed entries is the grid's verdict:
// true takes the entry (the cell closes), false refuses it (the cell stays
// in edit for another try).

#include "core/Decimal.h"
#include "core/RecordSet.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace lc {
class Interaction;
struct ImportRowRules;
struct LoginState;
struct PickerContext;
struct SerialStockRow;
namespace db {
class Database;
class Query;
}
} // namespace lc

namespace lc::bills {

class BillDocument;
struct LineEntryRules;
struct StockPick;

// How a text came into the goods or serial column.
enum class EntryBy {
    Typed,   // typed into the grid: barcode, code or initials
    Picked,  // a code a picker handed back: the code alone
    Scanned, // the scan box: as typed, no cell to go back to
};

// The line price a price rule names ("YJ", "DJ", "YJ_HS", "DJ_HS"; anything
// else "DJ"): the field new lines are priced through.
QString priceRuleField(const QString& rule);

class LineEntry {
public:
    LineEntry(db::Database& db, const LoginState& state, Interaction& ui, BillDocument& doc);

    const LineEntryRules& rules() const;
    BillDocument& document() { return m_doc; }

    // The window that owns the pickers (may stay null).
    void setOwner(QWidget* owner) { m_owner = owner; }
    // The window's choices: the supplier's last receipt price first, sale
    // prices held per store, the bill discount in percent.
    void setSupplierLastPrice(bool on) { m_supplierLastPrice = on; }
    void setPerStoreSalePrices(bool on) { m_perStoreSalePrices = on; }
    void setBillDiscount(const Decimal& percent) { m_billDiscount = percent; }
    // The sale-price column goods are priced by (PFJ, LSJ, HYJ, P1..P5);
    // empty: the rules' column.
    void setSalePriceColumn(const QString& column) { m_salePriceColumn = column; }
    // Typed goods are also looked for by their initials JP (contained);
    // off: by barcode and code only, which the indexes answer (the front
    // desk's 检索加速).
    void setInitialsSearch(bool on) { m_initialsSearch = on; }
    // The serial picker's mode: 0 several numbers, 1 exactly one.
    void setSerialPickMode(int mode) { m_serialPickMode = mode; }

    // Where the window is to put the cursor after a refusal: a line field
    // ("SPBM" after "请先输入[商品编码]！"), or a header field with row -1
    // (the warehouse after "请先填写[仓库]！").
    std::function<void(int row, const QString& field)> focusWanted;

    // An open bill that is not approved.
    bool editable() const;

    // Goods code entered into line `row`. Empty text empties SPBM.
    bool enterGoods(int row, const QString& text, EntryBy by);
    // The goods picker (the stock picker when the lines join the stock):
    // the first chosen code goes into `row` (-1: a new line), each further
    // one into a line appended. Returns how many lines took goods.
    int pickGoods(int row);

    // Colour typed: code, name or initials; one match is taken, anything
    // else opens the colour list with the text.
    bool enterColour(int row, const QString& text);
    // The colour list without a preset text.
    bool pickColour(int row);

    // Serial or card number typed or scanned into a line.
    bool enterSerial(int row, const QString& text, EntryBy by);
    // The serial dialog of the line: new numbers (input dialog) or numbers
    // from the warehouse's stock (picker). The first number stays on the
    // line, every further one gets a copy of it with quantity 1. Returns
    // how many lines were appended.
    int inputSerials(int row);

    // The line's supplier (DWBM/DWMC) typed by code or initials, or chosen
    // by code; empty text empties it.
    bool enterSupplier(int row, const QString& text, bool fromPicker);
    // The supplier picker on line `row` (-1: a new line once one was chosen).
    bool pickSupplier(int row);

    // The scan box: a text under 14 characters is a goods code or barcode,
    // one of 14 or more a serial number. A new line is appended when line
    // `row` already has goods (-1: the current line). Returns whether a
    // line took the scan.
    bool scan(int row, const QString& text);

    // Lines `fromRow`.. came from a sheet: goods fields the sheet left empty
    // come from the goods, a colour's code from its name or its name from its
    // code, a price of 0 from the goods (re-priced where the kind prices
    // lines), HJ from JE and SE where only JE was given. Totals follow once.
    void completeImported(int fromRow);
    // What the lines take from a sheet (the rules of RecordSetImportTarget):
    // a row without goods code, or with one that names no goods
    // ("[商品编码]的值[X]不存在！"), is refused; its serial is stored in its
    // normal form; refused rows are left out and listed while the rest go in.
    ImportRowRules importRules() const;

    // The supplier's last receipt price (newest receipt line of the header's
    // partner and the line's goods by bill date): copies YJ, YJ_HS, ZK, DJ,
    // DJ_HS, RT into the line and returns the price the purchase price rule
    // names; 0 (line unchanged) when there is none.
    Decimal supplierLastPrice(int row);
    // The proposed sale prices PFJ, LSJ, HYJ of the line: the given ones,
    // or the store's row of SP_PRICE when prices are held per store and the
    // header has a warehouse.
    void proposeSalePrices(int row, const QVariant& pfj, const QVariant& lsj, const QVariant& hyj);

private:
    PickerContext context() const;
    bool goodsMissing(int row);
    bool warehouseMissing();
    QString warehouse() const;
    bool lookupGoods(RecordSet& goods, const QString& text, EntryBy by);
    void takeGoods(int row, const RecordRow& goods, const std::optional<StockPick>& stock);
    // The serial dialog opened at once for goods from stock that took no
    // colour and no serial (the station's autoSerialInput).
    void autoSerials(int row);
    void priceNewLine(int row, const RecordRow& goods, const Decimal& stockCost);
    void writePrice(int row, const QString& field, const Decimal& price);
    // A stock row's cost for the line: DJ, or CBJJ for the sales kinds, or
    // the rules' costField (and DJ unless a sale-price column prices it).
    void writeStockCost(int row, const Decimal& cost);
    // RKRQ, DWBM, DWMC of the stock row `q` stands on (with stockOrigin).
    void takeOrigin(int row, const db::Query& q);
    void takeColour(int row, const QString& code, const QString& name);
    bool serialFirst(int row, const QString& serial);
    int spreadStockSerials(int row, const QList<SerialStockRow>& chosen);
    void repriceLines(int from, int to);
    void recalcTotals();
    void set(int row, const QString& field, const QVariant& value);
    bool has(const QString& field) const;

    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
    BillDocument& m_doc;
    QWidget* m_owner = nullptr;
    bool m_initialsSearch = true;
    bool m_supplierLastPrice = false;
    bool m_perStoreSalePrices = false;
    Decimal m_billDiscount = Decimal(100);
    QString m_salePriceColumn;
    int m_serialPickMode = 0;
};

// The message that refuses fee goods on a stock bill.
QString feeGoodsRefusal(); // "本单中不允许输入[费用]！"

} // namespace lc::bills
