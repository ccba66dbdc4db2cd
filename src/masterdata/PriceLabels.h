#pragma once
// The label queues of an operator: price tags (SP_JQDY, "商品价签打印") and
// barcode labels (SP_TMDY, "商品条码打印"). Lines are typed or picked, or
// filled from the goods, from a warehouse's stock or from the marked lines
// of a purchase receipt; their prices are the goods' own or, where the
// chosen warehouse has one, its SP_PRICE row. Barcode labels can give goods
// an in-store EAN-13 barcode. A printout has one label row per unit of a
// line's quantity (data set SQL_MX of the template).

#include "core/Lookups.h"
#include "print/ReportTemplate.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace lc {

class IniFile;
class Interaction;
class ProgramHome;
class RecordRow;
class RecordSet;
struct LoginState;

namespace db {
class Database;
}
namespace print {
class PrintJob;
}

enum class LabelKind { PriceTag, Barcode };

struct LabelKindInfo {
    QString table;   // SP_JQDY, SP_TMDY
    QString code;    // SPJQ, SPTM: the print format, grid layout and hot-key range
    QString caption; // 商品价签打印, 商品条码打印
};
const LabelKindInfo& labelKindInfo(LabelKind kind);

// The in-store barcode of a goods code: "20" + the first 10 characters of
// the code padded with "0" on the right + the check digit (getYZM); the
// code itself when that base is not all digits.
QString inStoreBarcode(const QString& goodsCode);

// A printout of the queue: the label rows and the job drawing them.
struct LabelPrintout {
    LabelPrintout();
    LabelPrintout(LabelPrintout&&) noexcept;
    ~LabelPrintout();
    std::unique_ptr<RecordSet> labels;
    std::unique_ptr<print::PrintJob> job;
};

class LabelQueue {
public:
    LabelQueue(db::Database& db, LoginState& state, Interaction& ui, LabelKind kind);
    ~LabelQueue();

    LabelKind kind() const { return m_kind; }
    const LabelKindInfo& info() const { return labelKindInfo(m_kind); }
    // The window the pickers belong to (may be null).
    void setPickerOwner(QWidget* owner) { m_owner = owner; }

    // The operator's queue in line order. Throws db::DbError.
    void open();
    RecordSet& records() { return *m_records; }

    // The user's in-use warehouses (the state's default warehouse filled in).
    const QList<ListRow>& warehouses();
    // "全部" ('%') and the in-use goods categories, indented by level.
    QList<ListRow> categories();
    // The chosen warehouse: the store whose prices and stock count; empty
    // when none is chosen. The state's default warehouse at the start.
    QString warehouse() const { return m_warehouse; }
    void setWarehouse(const QString& code) { m_warehouse = code.trimmed(); }
    QString category() const { return m_category; }
    void setCategory(const QString& code) { m_category = code.trimmed().isEmpty() ? QStringLiteral("%") : code.trimmed(); }
    // Price tags: fill only goods with stock above 0 in the warehouse.
    bool inStockOnly = true;
    // Barcode labels: fill only goods without a barcode or with an in-store one ("20...").
    bool storeCodesOnly = true;
    // Told when a goods code typed into a line was not taken (the window
    // puts the user back into the goods cell).
    std::function<void(int row)> goodsRefused;

    // A new line at the end (XH = lines + 1); its row or -1.
    int addLine();
    // A goods code typed (or chosen, LookupBy::Code) into a line: looked up,
    // several matches offered in the match list, the found goods taken with
    // their prices and quantity. False (nothing changed) without a
    // warehouse, when nothing matches or the match list was cancelled.
    bool enterGoods(int row, const QString& text, LookupBy by);
    // The goods picker: the first chosen goods into the current line (a new
    // one when there is none), each further one into a new line.
    void pickGoods();
    // Fills: every matching goods item becomes a new line; lines already
    // queued stay. Each returns the lines added, -1 when refused.
    int fillFromGoods();   // price tags
    int fillFromStock();   // barcode labels
    int fillFromReceipt(); // barcode labels: the marked lines of a purchase receipt
    // Gives every queued goods item its in-store barcode (after the user
    // agrees) and writes it to BM_SP.TM; a barcode that already belongs to
    // other goods is refused, naming them. Then saves quietly.
    bool generateBarcodes();
    // Renumbers the lines and writes the queue in one transaction.
    bool save(bool quiet = false);
    // Empties the queue after asking.
    bool clear();
    bool deleteLine(int row);

    // Where the printout's template comes from (GetBillPrintFormat of the kind's code).
    struct Format {
        QString fileName; // empty: none
        bool preview = false;
        QString problem;
    };
    Format printFormat(const ProgramHome& home, IniFile& printFormatIni);
    // One row per label: every line `SL` times (none for 0 or less), in line order.
    std::unique_ptr<RecordSet> labelRows();
    // Saves quietly (nullopt when that failed), then the job over the label
    // rows as SQL_MX; variables through GetPrintVariable with the label row.
    std::optional<LabelPrintout> preparePrintout(print::ReportTemplate tpl);

private:
    struct Prices;
    bool warehouseMissing();
    void takeGoods(int row, const RecordRow& goods);
    Prices pricesOf(const QString& goods, const RecordRow& own);
    int appendFilled(const QString& sql, const QVariantList& params);
    bool enterBarcode(int row, const QString& text);
    bool mayWriteBarcodes();

    db::Database& m_db;
    LoginState& m_state;
    Interaction& m_ui;
    LabelKind m_kind;
    QWidget* m_owner = nullptr;
    std::unique_ptr<RecordSet> m_records;
    QList<ListRow> m_warehouses;
    bool m_warehousesRead = false;
    QString m_warehouse;
    QString m_category = QStringLiteral("%");
};

} // namespace lc
