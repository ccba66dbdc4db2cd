/*
 * Keeps an operator's queue of goods for price tags or barcode labels and turns it into rows to
 * print. Lines are typed, chosen from the goods or added by the fill methods, with prices from the
 * chosen warehouse where it has its own. open() must load the record set first, since the fills,
 * line edits and save() refuse to work before it. save() replaces the operator's stored rows;
 * preparePrintout() saves, repeats the lines by quantity and builds the print job. Barcodes typed
 * or generated for goods are written to the goods table at once, apart from the queue.
 */
#include "masterdata/PriceLabels.h"

#include "core/CodeTree.h"
#include "core/Codes.h"
#include "core/GridColumn.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/PagedList.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"
#include "masterdata/GoodsBarcodes.h"
#include "masterdata/GoodsLookups.h"
#include "print/PrintFormats.h"
#include "print/PrintJob.h"
#include "print/PrintVariables.h"

namespace lc {

namespace {


// The goods columns a line takes, as the fills select them.
const QString kPricedColumns = QStringLiteral(
    "case when P.SPBM is null then S.PFJ else P.PFJ end as PFJ,"
    "case when P.SPBM is null then S.LSJ else P.LSJ end as LSJ,"
    "case when P.SPBM is null then S.HYJ else P.HYJ end as HYJ");
// The question mark stands in the from clause, so the warehouse must be bound before the values of
// the where part. Goods without a store row leave P.SPBM null and take their own prices; with a
// store row all three prices come from it, even where one of them is null.
const QString kStoreJoin = QStringLiteral(" left join SP_PRICE P on P.SPBM=S.BM and P.CKBM=?");

// A quantity as a whole number of labels (the integer part).
qint64 labelCount(const Decimal& quantity)
{
    // Fractions are cut, not rounded: 3.7 gives 3 and 0.4 gives 0. Callers decide what zero or
    // less means.
    return quantity.truncated(0).toInt64();
}

} // namespace

struct LabelQueue::Prices {
    QVariant pfj, lsj, hyj;
};

LabelPrintout::LabelPrintout() = default;
LabelPrintout::LabelPrintout(LabelPrintout&&) noexcept = default;
LabelPrintout::~LabelPrintout()
{
    job.reset(); // before the rows it reads
}

const LabelKindInfo& labelKindInfo(LabelKind kind)
{
    static const LabelKindInfo tags{QStringLiteral("SP_JQDY"), QStringLiteral("SPJQ"), QStringLiteral("商品价签打印")};
    static const LabelKindInfo labels{QStringLiteral("SP_TMDY"), QStringLiteral("SPTM"), QStringLiteral("商品条码打印")};
    return kind == LabelKind::PriceTag ? tags : labels;
}

// The code is filled with zeros on the right and cut to ten characters: 1234 becomes 1234000000
// and the base 201234000000, to which the check character is added. If getYZM() returns nothing,
// the goods code itself is the barcode. Different codes can meet, as 12 and 120 both give the base
// 201200000000, so the result must be checked for another owner before it is stored.
QString inStoreBarcode(const QString& goodsCode)
{
    const QString padded = goodsCode + QStringLiteral("0000000000");
    const QString base = QStringLiteral("20") + padded.left(10);
    const QString check = getYZM(base);
    return check.isEmpty() ? goodsCode : base + check;
}

LabelQueue::LabelQueue(db::Database& db, LoginState& state, Interaction& ui, LabelKind kind)
    : m_db(db)
    , m_state(state)
    , m_ui(ui)
    , m_kind(kind)
    , m_records(std::make_unique<RecordSet>(&ui))
{
    RecordSet& rs = *m_records;
    rs.setUpdateTable(info().table, {QStringLiteral("ID"), QStringLiteral("XH")});
    // Only the goods code, the barcode and the quantity are the user's to type.
    static constexpr GridColumn columns[] = {
        {.field = "XH", .title = "序号", .width = 4},
        {.field = "SPBM", .title = "商品编码", .width = 14, .editable = true},
        {.field = "SPTM", .title = "商品条码", .width = 15, .editable = true},
        {.field = "SPMC", .title = "商品名称", .width = 22},
        {.field = "PZMC", .title = "配置", .width = 10},
        {.field = "CDMC", .title = "产地", .width = 8},
        {.field = "JLDW", .title = "单位", .width = 4},
        {.field = "SL", .title = "打印数量", .width = 7, .editable = true},
        {.field = "PFJ", .title = "批发价", .width = 9, .decimals = 2}, // money
        {.field = "LSJ", .title = "零售价", .width = 9, .decimals = 2},
        {.field = "HYJ", .title = "会员价", .width = 9, .decimals = 2}};
    for (const GridColumn& c : columns)
        if (kind == LabelKind::Barcode || c.fieldName() != QLatin1String("SPTM"))
            rs.defineField(gridField(c));
    // ID holds the operator the line belongs to. It is not shown, but save() writes it and open()
    // selects by it.
    RecordField id;
    id.name = QStringLiteral("ID");
    id.visible = false;
    rs.defineField(id);
    // New lines belong to the operator and come last.
    rs.afterInsert([this](RecordSet& set, int row) {
        set.setValue(row, QStringLiteral("ID"), m_state.operatorCode);
        set.setValue(row, QStringLiteral("XH"), row + 1);
    });
    // A typed code is resolved by enterGoods(), which fills the whole line. An emptied code is
    // stored directly and the other fields stay as they are. A database error ends in a message
    // and a refused entry instead of leaving the handler as an exception.
    rs.onSetText({QStringLiteral("SPBM")}, [this](RecordSet& set, const FieldChange& c) {
        const QString text = c.newValue.toString().trimmed();
        if (text.isEmpty())
            return set.setValue(c.row, QStringLiteral("SPBM"), QString()) ? Verdict::accept() : Verdict::refuse();
        bool taken = false;
        try {
            taken = enterGoods(c.row, text, LookupBy::Typed);
        } catch (const db::DbError& e) {
            m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        }
        if (!taken && goodsRefused)
            goodsRefused(c.row);
        return taken ? Verdict::accept() : Verdict::refuse();
    });
    if (kind == LabelKind::Barcode)
        rs.onSetText({QStringLiteral("SPTM")}, [this](RecordSet&, const FieldChange& c) {
            try {
                return enterBarcode(c.row, c.newValue.toString().trimmed()) ? Verdict::accept() : Verdict::refuse();
            } catch (const db::DbError& e) {
                m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
                return Verdict::refuse();
            }
        });
    // The store the operator works in is the first choice.
    m_warehouse = state.defaultWarehouse;
}

LabelQueue::~LabelQueue() = default;

void LabelQueue::open()
{
    RecordSet& rs = *m_records;
    rs.open(m_db, QStringLiteral("select * from ") + db::Dialect::checkedIdentifier(info().table)
                      + QStringLiteral(" where ID=? order by XH"),
            {m_state.operatorCode});
    rs.first();
}

const QList<ListRow>& LabelQueue::warehouses()
{
    // The flag, not the size of the list, tells whether it was read, so an empty result is not
    // queried again. The default warehouse is tried once more because the login state may have
    // received one after the queue was built.
    if (!m_warehousesRead) {
        m_warehouses = openWarehouseList(m_db, m_state, ListMode::Permitted);
        m_warehousesRead = true;
        if (m_warehouse.isEmpty())
            m_warehouse = m_state.defaultWarehouse;
    }
    return m_warehouses;
}

QList<ListRow> LabelQueue::categories()
{
    QList<ListRow> rows;
    db::Query q = m_db.query(QStringLiteral("select BM,MC,CC from BM_SPLB where QY_FLAG=? order by BM"),
                             {QStringLiteral("T")});
    while (q.next()) {
        ListRow r;
        r.code = q.text(QStringLiteral("BM"));
        r.plainName = q.text(QStringLiteral("MC"));
        r.level = int(q.integer(QStringLiteral("CC")));
        rows << r;
    }
    return treeListRows(rows, true);
}

// Returns true when no warehouse is set, after telling the user, so callers can simply stop.
bool LabelQueue::warehouseMissing()
{
    if (!m_warehouse.isEmpty())
        return false;
    m_ui.message(kPromptCaption, QStringLiteral("请先填写[仓库]！"), MsgIcon::Warning);
    return true;
}

int LabelQueue::addLine()
{
    if (!m_records->isOpen())
        return -1;
    return m_records->appendRow();
}

// The lines below keep their XH until save() numbers them anew: deleting the second of three and
// adding one gives 1, 3, 3 and, once saved, 1, 2, 3.
bool LabelQueue::deleteLine(int row)
{
    RecordSet& rs = *m_records;
    return rs.isOpen() && row >= 0 && row < rs.rowCount() && rs.deleteRow(row);
}

// Applies the rule of kPricedColumns to one goods item: a store row replaces all three prices,
// nulls included. Without a warehouse or such a row the item's own prices stay.
LabelQueue::Prices LabelQueue::pricesOf(const QString& goods, const RecordRow& own)
{
    Prices p{own.value(QStringLiteral("PFJ")), own.value(QStringLiteral("LSJ")), own.value(QStringLiteral("HYJ"))};
    if (m_warehouse.isEmpty())
        return p;
    db::Query q = m_db.query(QStringLiteral("select PFJ,LSJ,HYJ from SP_PRICE where CKBM=? and SPBM=?"),
                             {m_warehouse, goods});
    if (q.next())
        p = Prices{q.value(QStringLiteral("PFJ")), q.value(QStringLiteral("LSJ")), q.value(QStringLiteral("HYJ"))};
    return p;
}

void LabelQueue::takeGoods(int row, const RecordRow& goods)
{
    RecordSet& rs = *m_records;
    const QString code = goods.text(QStringLiteral("BM"));
    const Prices prices = pricesOf(code, goods);
    // Barcode labels start with one for each whole piece in the warehouse: a stock of 12.5 gives
    // 12, while 0.4 or a negative stock leaves 1. Price tags start with 1 whatever the stock.
    qint64 count = 1;
    if (m_kind == LabelKind::Barcode) {
        const Decimal stock = Decimal::fromVariant(m_db.scalar(
            QStringLiteral("select sum(KCSL) from KC_KCDTB where CKBM=? and SPBM=?"), {m_warehouse, code}));
        if (labelCount(stock) > 0)
            count = labelCount(stock);
    }
    // Prices and stock are read before this point, so a failing query leaves the line unchanged.
    RecordSet::Batch batch(rs);
    rs.setValue(row, QStringLiteral("SPBM"), code);
    rs.setValue(row, QStringLiteral("SPMC"), goods.value(QStringLiteral("MC")));
    for (const char* f : {"PZMC", "CDMC", "JLDW"})
        rs.setValue(row, QString::fromLatin1(f), goods.value(QString::fromLatin1(f)));
    if (m_kind == LabelKind::Barcode)
        rs.setValue(row, QStringLiteral("SPTM"), goods.value(QStringLiteral("TM")));
    rs.setValue(row, QStringLiteral("PFJ"), prices.pfj);
    rs.setValue(row, QStringLiteral("LSJ"), prices.lsj);
    rs.setValue(row, QStringLiteral("HYJ"), prices.hyj);
    rs.setValue(row, QStringLiteral("SL"), count);
}

// Resolves a text or code to one goods item and fills the line with it. Returns false with the
// line unchanged if there is no warehouse, no match or the match list is cancelled; database
// errors pass to the caller. The warehouse is needed because prices and stock are read for it.
bool LabelQueue::enterGoods(int row, const QString& text, LookupBy by)
{
    if (warehouseMissing())
        return false;
    // Price tags are looked up by goods code alone; the changed copy is built once and then
    // reused.
    static const CodeLookup tagLookup = [] {
        CodeLookup l = goodsLookup();
        l.codeColumns = {QStringLiteral("BM")};
        return l;
    }();
    RecordSet goods;
    openLookupMatches(m_db, goods, m_kind == LabelKind::PriceTag ? tagLookup : goodsLookup(), text, by);
    if (goods.rowCount() == 0) {
        m_ui.message(kPromptCaption, QStringLiteral("无符合条件的商品！"), MsgIcon::Warning);
        return false;
    }
    const PickerContext ctx{m_db, m_state, m_ui, m_owner};
    if (goods.rowCount() > 1 && pickGoodsFromMatches(ctx, goods))
        return false; // the match list was cancelled
    takeGoods(row, goods.row(qMax(0, goods.currentRow())));
    return true;
}

void LabelQueue::pickGoods()
{
    RecordSet& rs = *m_records;
    if (!rs.isOpen())
        return;
    const PickerContext ctx{m_db, m_state, m_ui, m_owner};
    QStringList chosen;
    if (!chooseGoods(ctx, chosen))
        return;
    int row = rs.currentRow() >= 0 ? rs.currentRow() : rs.appendRow();
    for (int i = 0; i < chosen.size() && row >= 0; ++i) {
        if (i > 0)
            row = rs.appendRow();
        if (row >= 0 && !enterGoods(row, chosen.at(i), LookupBy::Code))
            break;
    }
}

// Appends one line for each result row and returns how many. The query must name its columns as
// they are read here; only SL is optional. Nothing is merged, so goods already in the queue appear
// a second time.
int LabelQueue::appendFilled(const QString& sql, const QVariantList& params)
{
    RecordSet& rs = *m_records;
    RecordSet found;
    found.open(m_db, sql, params);
    const int first = rs.rowCount();
    const bool barcode = m_kind == LabelKind::Barcode;
    // Without SL each line gets one label. With it the whole part counts: 2.9 gives 2, and a
    // quantity below one gives 0 or less, for which labelRows() makes no label.
    const bool counted = found.fieldIndex(QStringLiteral("SL")) >= 0;
    const int added = rs.appendRows(found.rowCount(), [&](RecordSet& set, int row, int index) {
        const RecordRow g = found.row(index);
        set.setValue(row, QStringLiteral("SPBM"), g.value(QStringLiteral("BM")));
        set.setValue(row, QStringLiteral("SPMC"), g.value(QStringLiteral("MC")));
        for (const char* f : {"PZMC", "CDMC", "JLDW", "PFJ", "LSJ", "HYJ"})
            set.setValue(row, QString::fromLatin1(f), g.value(QString::fromLatin1(f)));
        if (barcode)
            set.setValue(row, QStringLiteral("SPTM"), g.value(QStringLiteral("TM")));
        set.setValue(row, QStringLiteral("SL"), counted ? labelCount(g.decimal(QStringLiteral("SL"))) : 1);
    });
    if (added > 0)
        rs.setCurrentRow(first);
    return added;
}

// Returns the number of lines added, or -1 when it did not run, so 0 means that no goods matched.
// A warehouse is demanded only if goods in stock are asked for; the price join can do without one.
int LabelQueue::fillFromGoods()
{
    if (!m_records->isOpen())
        return -1;
    if (inStockOnly && warehouseMissing())
        return -1;
    QString sql = QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW,") + kPricedColumns
                + QStringLiteral(" from BM_SP S") + kStoreJoin + QStringLiteral(" where S.QY_FLAG=?");
    QVariantList params{m_warehouse, QStringLiteral("T")};
    const SqlCondition category = categoryCondition(m_db.dialect(), QStringLiteral("S.LB"), m_category);
    if (!category.isEmpty()) {
        sql += QStringLiteral(" and ") + category.text;
        params += category.params;
    }
    if (inStockOnly) {
        sql += QStringLiteral(" and S.BM in (select SPBM from KC_KCDTB where CKBM=? and KCSL>0)");
        params << m_warehouse;
    }
    sql += QStringLiteral(" order by S.LB,S.BM");
    const int added = appendFilled(sql, params);
    m_records->first();
    return added;
}

// Adds the goods that have stock records in the warehouse, with the summed quantity as the number
// of labels. Sums of zero or less are included, and such lines print nothing until their quantity
// is raised.
int LabelQueue::fillFromStock()
{
    if (!m_records->isOpen() || warehouseMissing())
        return -1;
    // Goods not in use are included: they may still be on the shelf.
    QString sql = QStringLiteral("select S.BM,S.TM,S.MC,S.PZMC,S.CDMC,S.JLDW,K.SL,") + kPricedColumns
                + QStringLiteral(" from BM_SP S inner join (select SPBM,sum(KCSL) as SL from KC_KCDTB where CKBM=?"
                                 " group by SPBM) K on S.BM=K.SPBM")
                + kStoreJoin + QStringLiteral(" where 1=1");
    // The warehouse is bound twice: for the stock subquery and for the price join that follows it
    // in the text. Values of later conditions go behind both.
    QVariantList params{m_warehouse, m_warehouse};
    // Keeps goods without a barcode and those whose barcode starts with 20, the prefix
    // inStoreBarcode() gives.
    if (storeCodesOnly) {
        sql += QStringLiteral(" and (S.TM is null or S.TM=? or S.TM like ?)");
        params << QStringLiteral("") << QStringLiteral("20%");
    }
    const SqlCondition category = categoryCondition(m_db.dialect(), QStringLiteral("S.LB"), m_category);
    if (!category.isEmpty()) {
        sql += QStringLiteral(" and ") + category.text;
        params += category.params;
    }
    sql += QStringLiteral(" order by S.LB,S.BM");
    return appendFilled(sql, params);
}

int LabelQueue::fillFromReceipt()
{
    if (!m_records->isOpen())
        return -1;
    const PickerContext ctx{m_db, m_state, m_ui, m_owner};
    QString number;
    // The call sets the receipt number. Lines of that receipt with FLAG T are then taken in their
    // own order, and goods on two of them give two queue lines.
    if (!pickReceiptLines(ctx, number))
        return -1;
    const QString sql = QStringLiteral("select S.BM,S.TM,S.MC,S.PZMC,S.CDMC,S.JLDW,M.SL,") + kPricedColumns
                      + QStringLiteral(" from RKD_MX M inner join BM_SP S on M.SPBM=S.BM") + kStoreJoin
                      + QStringLiteral(" where M.ID=? and M.FLAG=? order by M.XH");
    return appendFilled(sql, {m_warehouse, number, QStringLiteral("T")});
}

bool LabelQueue::mayWriteBarcodes()
{
    // Barcodes are goods data: the goods-edit right guards them as it guards the goods list.
    return !checkOtherRight(m_state, m_db, QStringLiteral("SPTZ"), &m_ui);
}

// The right and the owner are checked before anything is written, so a refusal changes neither the
// goods nor the line. An empty text skips the owner check and clears the barcode of the goods. On
// a line without goods only the line itself takes the text.
bool LabelQueue::enterBarcode(int row, const QString& text)
{
    RecordSet& rs = *m_records;
    const QString goods = rs.row(row).text(QStringLiteral("SPBM"));
    if (!goods.isEmpty()) {
        if (!mayWriteBarcodes())
            return false;
        if (!text.isEmpty() && checkGoodsBarcode(m_db, QStringLiteral("BM_SP"), goods, text, &m_ui))
            return false;
        m_db.exec(QStringLiteral("update BM_SP set TM=? where BM=?"), {text, goods});
    }
    return rs.setValue(row, QStringLiteral("SPTM"), text);
}

bool LabelQueue::generateBarcodes()
{
    RecordSet& rs = *m_records;
    if (!rs.isOpen() || m_kind != LabelKind::Barcode)
        return false;
    const QString question = QStringLiteral("条码生成规则：\n\n"
                                            "    1.条码由“20+商品编码+校验码”构成，共13位。\n\n"
                                            "    2.“商品编码”不足10位时，从右侧以“0”补齐；超过10位时，从左侧截取10位。\n\n"
                                            "    3.“商品编码”必须由数字构成，中间不能有除0-9以外的字符，否则自动以该[商品编码]作为条码。\n\n"
                                            "    4.“校验码”共1位，是由软件依据相关算法生成。\n\n"
                                            "您确信要依据该规则生成条码吗?");
    if (!m_ui.ask(kPromptCaption, question, false, MsgIcon::Question))
        return false;
    if (!mayWriteBarcodes())
        return false;
    QStringList refused;
    try {
        // Runs from the last line to the first; prepend() brings the refusals back into line
        // order.
        for (int row = rs.rowCount() - 1; row >= 0; --row) {
            const QString goods = rs.row(row).text(QStringLiteral("SPBM"));
            if (goods.isEmpty())
                continue;
            const QString barcode = inStoreBarcode(goods);
            // Distinct goods codes can produce the same barcode, so a barcode another item already
            // has is reported and this item keeps its old one.
            if (const std::optional<BarcodeOwner> owner = barcodeOwner(m_db, QStringLiteral("BM_SP"), goods, barcode)) {
                refused.prepend(QStringLiteral("商品[%1]的条码[%2]已被[%3(%4)]使用").arg(goods, barcode, owner->name, owner->code));
                continue;
            }
            // Each goods item keeps its barcode at once, whatever follows.
            m_db.exec(QStringLiteral("update BM_SP set TM=? where BM=?"), {barcode, goods});
            rs.setValue(row, QStringLiteral("SPTM"), barcode);
        }
    } catch (const db::DbError& e) {
        // Goods handled before the error keep their new barcodes, while the queue itself is not
        // saved.
        m_ui.message(kPromptCaption, QStringLiteral("生成条码失败！原因：") + e.message(), MsgIcon::Error);
        return false;
    }
    if (!refused.isEmpty())
        m_ui.message(kPromptCaption, QStringLiteral("以下商品没有生成条码：\n") + refused.join(u'\n'), MsgIcon::Warning);
    return save(true);
}

// Numbers the lines from 1 and writes them in place of the operator's stored rows. A failure is
// always shown and returns false; quiet drops only the message of success.
bool LabelQueue::save(bool quiet)
{
    RecordSet& rs = *m_records;
    if (!rs.isOpen())
        return false;
    const QString table = info().table;
    try {
        {
            RecordSet::Batch batch(rs);
            for (int row = 0; row < rs.rowCount(); ++row) {
                rs.setValue(row, QStringLiteral("XH"), row + 1);
                rs.setValue(row, QStringLiteral("ID"), m_state.operatorCode);
            }
        }
        // The queue is written whole: numbers move with every save, so the
        // operator's rows are replaced rather than updated one by one.
        QStringList columns;
        for (int f = 0; f < rs.fieldCount(); ++f)
            if (rs.isStored(f))
                columns << rs.field(f).name;
        // Delete and insert share one transaction: a failing insert skips the commit, so the
        // stored queue is not left empty.
        db::Transaction tx(m_db);
        m_db.exec(QStringLiteral("delete from ") + db::Dialect::checkedIdentifier(table) + QStringLiteral(" where ID=?"),
                  {m_state.operatorCode});
        db::RowInserter insert(m_db, table, columns);
        for (int row = 0; row < rs.rowCount(); ++row) {
            const RecordRow r = rs.row(row);
            QVariantList values;
            for (const QString& c : columns)
                values << r.value(c);
            insert.insert(values);
        }
        tx.commit();
    } catch (const std::exception& e) {
        m_ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + db::failureText(e),
                     MsgIcon::Error);
        return false;
    }
    // Comes after the commit, so a failed save does not mark the lines as stored.
    rs.acceptChanges();
    if (!quiet)
        m_ui.message(kPromptCaption, QStringLiteral("保存成功！"));
    return true;
}

bool LabelQueue::clear()
{
    RecordSet& rs = *m_records;
    if (!rs.isOpen())
        return false;
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要删除全部商品吗?"), false, MsgIcon::Question))
        return false;
    try {
        db::Transaction tx(m_db);
        m_db.exec(QStringLiteral("delete from ") + db::Dialect::checkedIdentifier(info().table)
                      + QStringLiteral(" where ID=?"),
                  {m_state.operatorCode});
        tx.commit();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("删除失败！原因：") + e.message(), MsgIcon::Error);
        return false;
    }
    // Reading the table again empties the record set. After a failed delete this is not reached
    // and the lines stay.
    open();
    m_ui.message(kPromptCaption, QStringLiteral("删除成功！"));
    return true;
}

LabelQueue::Format LabelQueue::printFormat(const ProgramHome& home, IniFile& printFormatIni)
{
    print::PrintFormats formats(m_db, m_state, home, printFormatIni);
    const print::ResolvedFormat r = formats.getBillPrintFormat(info().code);
    return Format{r.fileName, r.preview, r.problem};
}

std::unique_ptr<RecordSet> LabelQueue::labelRows()
{
    RecordSet& rs = *m_records;
    // The condition 1=2 is never true, so the query brings the fields of the table and no rows.
    // One row for each label is added below.
    auto labels = std::make_unique<RecordSet>(&m_ui);
    labels->open(m_db, QStringLiteral("select * from ") + db::Dialect::checkedIdentifier(info().table)
                           + QStringLiteral(" where 1=2"));
    QList<int> lineOfLabel;
    for (int row = 0; row < rs.rowCount(); ++row) {
        // A null quantity counts as 0, and a negative one never enters the loop. Quantities of 2,
        // 0 and 3 give the line indexes 0, 0, 2, 2, 2.
        const qint64 copies = rs.row(row).isNull(QStringLiteral("SL")) ? 0 : rs.row(row).integer(QStringLiteral("SL"));
        for (qint64 i = 0; i < copies; ++i)
            lineOfLabel << row;
    }
    QList<std::pair<int, int>> shared; // label field, line field
    // Fields are paired by name once, so the copy below can work with indexes. A table field that
    // the queue does not have stays unset.
    for (int f = 0; f < labels->fieldCount(); ++f) {
        const int source = rs.fieldIndex(labels->field(f).name);
        if (source >= 0)
            shared.append({f, source});
    }
    labels->appendRows(int(lineOfLabel.size()), [&](RecordSet& set, int row, int index) {
        const RecordRow line = rs.row(lineOfLabel.at(index));
        for (const auto& [to, from] : shared)
            set.setValue(row, to, line.value(from));
    });
    labels->first();
    return labels;
}

std::optional<LabelPrintout> LabelQueue::preparePrintout(print::ReportTemplate tpl)
{
    // Saving first keeps the stored queue equal to what is printed; if it fails there is no
    // printout.
    if (!save(true))
        return std::nullopt;
    LabelPrintout out;
    out.labels = labelRows();
    out.job = std::make_unique<print::PrintJob>(std::move(tpl));
    out.job->setTitle(info().caption);
    // The rows lie on the heap and belong to the unique_ptr, so this pointer stays valid when the
    // printout is moved to the caller.
    RecordSet* labels = out.labels.get();
    out.job->addRecordSet(QStringLiteral("SQL_MX"), *labels);
    db::Database* db = &m_db;
    const LoginState* state = &m_state;
    const QString caption = info().caption;
    // The callback keeps pointers to the database and the login state, so both must outlive the
    // job. The queue itself is not captured, and the caption is copied.
    out.job->setVariableCallback([db, state, labels, caption](const QString& name,
                                                              const print::PrintContext&) -> std::optional<QString> {
        try {
            const QString value = print::getPrintVariable(*db, *state, nullptr, labels, name, Decimal(), caption);
            if (value == QLatin1String(print::EmptyVariable))
                return std::nullopt;
            return value;
        } catch (const db::DbError&) {
            return std::nullopt; // drawn inside paint events: an empty text, not an end
        }
    });
    return out;
}

} // namespace lc
