#pragma once
// What a bill kind's goods lines take when goods, colours and serials are
// entered (bills/LineEntry.h does the entering). Data only, so a kind states
// its line entry in its descriptor.

#include <QString>

namespace lc::bills {

// Where a line's first price comes from when goods are entered.
enum class LinePriceSource {
    None,          // no price is written
    GoodsPurchase, // DJ := the goods' purchase price JJ (opening stock)
    // The purchase kinds: the supplier's last receipt price when the window
    // asks for it, else the goods' tracked price GZJ, else JJ, written into
    // the field the purchase price rule names, ZK := the bill discount; the
    // line is re-priced with purchase amounts.
    PurchaseRule,
    // The stock kinds: the cost CBJJ of the goods' single stock row in the
    // warehouse (of the colour, of the serial), else JJ, into DJ.
    StockCost,
    // The sales kinds: the goods' sale-price column (PFJ, LSJ, HYJ, P1..P5)
    // written into the field the sale price rule names, ZK := the bill
    // discount; re-priced with sales amounts. Stock cost goes into CBJJ.
    SaleColumn,
};

// Where serial numbers come from.
enum class SerialSource {
    Input, // new numbers typed or scanned (goods coming in)
    Stock, // numbers in the warehouse's stock (goods going out)
};

struct LineEntryRules {
    LinePriceSource price = LinePriceSource::GoodsPurchase;
    SerialSource serials = SerialSource::Input;
    // Goods, colours and serials come from the stock of the header's
    // warehouse: goods in stock only (any with negative stock allowed),
    // serials picked from the stock rows, cost as price.
    bool stockJoin = false;
    QString warehouseField = QStringLiteral("CKBM");
    // Fee goods (attribute F) are refused: "本单中不允许输入[费用]！".
    bool refuseFeeGoods = false;
    // Goods that match nothing: offer adding new goods (true) or refuse with
    // "无符合条件的商品！".
    bool offerNewGoods = true;
    // The goods' sale prices PFJ, LSJ, HYJ (or the store's) go into the line.
    bool proposeSalePrices = false;
    // The sale-price column of LinePriceSource::SaleColumn.
    QString salePriceColumn = QStringLiteral("LSJ");
    // The receipts the supplier's last price is read from.
    QString lastPriceHeaderTable = QStringLiteral("RKD_ZB");
    QString lastPriceLineTable = QStringLiteral("RKD_MX");

    // --- stock cost and origin on the line (the transfer bill) ---
    // The line field that takes the stock cost (or JJ) besides DJ: "CBJJ".
    // With a sale-price column set on the service, DJ takes the goods'
    // column instead and only this field the cost. Empty: DJ only.
    QString costField;
    // Lines take the stock row's RKRQ, DWBM and DWMC with its colour or
    // serial, and only rows with stock count as the goods' single row.
    bool stockOrigin = false;
    // The warehouse as the messages name it ("请先填写[调出仓库]！").
    QString warehouseCaption = QStringLiteral("仓库");

    // --- purchase kinds priced from the stock (the purchase return) ---
    // A StockCost price is written as a purchase line's DJ: YJ, the prices
    // with tax and JE, SE, HJ are derived from it (recalcBillLine "DJ").
    bool purchaseAmounts = false;
};

} // namespace lc::bills
