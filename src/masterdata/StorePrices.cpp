/*
 * Keeps one goods item's price rows in a record set whose hooks do most of the work. Opening loads
 * the user's warehouses and the goods' prices first, and the hooks then draw on both: a typed
 * warehouse is checked against the list, its name is looked up, and a new row starts with the
 * goods' own prices. Everything that edits rows works on that same set, so a save writes typed,
 * added and deleted rows together. Call open() before adding rows, since the goods code, the
 * prices and the warehouse list come from there.
 */
#include "masterdata/StorePrices.h"

#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"

namespace lc {

namespace {

const QString kCKBM = QStringLiteral("CKBM");
const QString kCKMC = QStringLiteral("CKMC");
const QString kSPBM = QStringLiteral("SPBM");

} // namespace

StorePrices::StorePrices(db::Database& db, LoginState& state, Interaction& ui)
    : m_db(db)
    , m_state(state)
    , m_ui(ui)
    , m_records(std::make_unique<RecordSet>(&ui))
{
    RecordSet& rs = *m_records;
    // Goods code and warehouse code together identify a row, so both must be filled before it is
    // written: the insert hook sets the first and save() checks the second.
    rs.setUpdateTable(QStringLiteral("SP_PRICE"), {kSPBM, kCKBM});
    // The warehouse column takes a code or a look-up text "code  name"; only
    // a warehouse of the user's list is accepted.
    rs.onSetText({kCKBM}, [this](RecordSet& set, const FieldChange& c) {
        // The cut at the first blank lets a picked text and a typed code take the same path: "01
        // Main" and "01" both give "01".
        const QString code = c.newValue.toString().trimmed().section(QLatin1Char(' '), 0, 0);
        // An emptied cell is stored as a null string and not refused here; save() is what stops a
        // row left that way.
        if (code.isEmpty())
            return set.setValue(c.row, kCKBM, QVariant(QMetaType(QMetaType::QString))) ? Verdict::accept()
                                                                                       : Verdict::refuse(set.lastError());
        for (const ListRow& w : std::as_const(m_warehouses)) {
            // The list's own spelling is stored, not the typed one: "ck1" becomes "CK1" when the
            // list holds "CK1".
            if (w.code.compare(code, Qt::CaseInsensitive) == 0)
                return set.setValue(c.row, kCKBM, w.code) ? Verdict::accept() : Verdict::refuse(set.lastError());
        }
        return Verdict::refuse(QStringLiteral("仓库[") + code + QStringLiteral("]不在您可用的仓库中！"));
    });
    rs.afterChange({kCKBM}, [this](RecordSet&, const FieldChange& c) { setWarehouseName(c.row); });
    rs.afterInsert([this](RecordSet& set, int row) {
        set.setValue(row, kSPBM, m_goodsCode);
        for (const QString& f : priceFields())
            set.setValue(row, f, m_goodsPrices.value(f));
    });
}

// Defined here, where RecordSet is a complete type, because the header only declares it and the
// unique_ptr must be able to delete it.
StorePrices::~StorePrices() = default;

const QStringList& StorePrices::priceFields()
{
    static const QStringList fields = {QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ"),
                                       QStringLiteral("P1"),  QStringLiteral("P2"),  QStringLiteral("P3"),
                                       QStringLiteral("P4"),  QStringLiteral("P5")};
    return fields;
}

void StorePrices::open(const QString& goodsCode, const QVariantMap& goodsPrices)
{
    m_goodsCode = goodsCode;
    m_goodsPrices = goodsPrices;
    m_warehouses = openWarehouseList(m_db, m_state, ListMode::Permitted);
    QString sql = QStringLiteral("select * from SP_PRICE where SPBM=?");
    QVariantList params{goodsCode};
    // The goods code is already the first parameter, so the filter's condition and values must be
    // appended after it, and the order clause after both.
    warehouseRightFilter(m_state, kCKBM, QStringLiteral("and")).appendTo(sql, params);
    sql += QStringLiteral(" order by CKBM");
    m_records->open(m_db, sql, params);
    RecordSet& rs = *m_records;
    // The name is derived from the code by setWarehouseName(), so it is not typed by hand.
    rs.setReadOnly(kCKMC, true);
    rs.setVisible(kSPBM, false);
    rs.setLabel(kCKBM, QStringLiteral("仓库|编码"));
    rs.setLabel(kCKMC, QStringLiteral("仓库|名称"));
    // The labels run parallel to priceFields(): index 0 is PFJ and index 3 is P1, the first of the
    // hidden ones. Change both lists together.
    const QStringList labels = {QStringLiteral("批发价"), QStringLiteral("零售价"), QStringLiteral("会员价"),
                                QStringLiteral("售价一"), QStringLiteral("售价二"), QStringLiteral("售价三"),
                                QStringLiteral("售价四"), QStringLiteral("售价五")};
    for (int i = 0; i < labels.size(); ++i) {
        rs.setLabel(priceFields().at(i), labels.at(i));
        if (i >= 3)
            rs.setVisible(priceFields().at(i), false); // the five further prices: shown through the grid setup
    }
}

QStringList StorePrices::warehouseChoices() const
{
    QStringList items;
    for (const ListRow& w : m_warehouses)
        items << w.code + QStringLiteral("  ") + w.name;
    return items;
}

void StorePrices::setWarehouseName(int row)
{
    const QString code = m_records->row(row).text(kCKBM);
    QString name;
    for (const ListRow& w : std::as_const(m_warehouses)) {
        if (w.code.compare(code, Qt::CaseInsensitive) == 0) {
            name = w.plainName.trimmed();
            break;
        }
    }
    // A code that is empty or not in the list clears the name, so no name of an earlier code stays
    // behind.
    m_records->setValue(row, kCKMC, name.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(name));
}

int StorePrices::addRow()
{
    return m_records->appendRow();
}

int StorePrices::addAllWarehouses()
{
    RecordSet& rs = *m_records;
    int added = 0;
    RecordSet::Batch batch(rs);
    for (const ListRow& w : std::as_const(m_warehouses)) {
        // The scan covers rows appended earlier in this loop too, so a code listed twice still
        // gets one row. With 01 present and 01, 02, 03 listed, two rows are added.
        bool present = false;
        for (int i = 0; i < rs.rowCount() && !present; ++i)
            present = rs.row(i).text(kCKBM).compare(w.code, Qt::CaseInsensitive) == 0;
        if (present)
            continue;
        const int row = rs.appendRow();
        // A refused append ends the loop; rows added before it stay and are counted in the result.
        if (row < 0)
            break;
        rs.setValue(row, kCKBM, w.code);
        ++added;
    }
    rs.first();
    return added;
}

void StorePrices::deleteAll()
{
    RecordSet& rs = *m_records;
    // Counting down keeps the indexes still to be visited valid when a deletion shortens the list.
    for (int i = rs.rowCount() - 1; i >= 0; --i)
        rs.deleteRow(i);
}

bool StorePrices::save()
{
    RecordSet& rs = *m_records;
    for (int i = 0; i < rs.rowCount(); ++i) {
        // The check runs over all rows before anything is written, and the first row without a
        // warehouse becomes the current one so the user sees which is meant.
        if (rs.row(i).text(kCKBM).trimmed().isEmpty()) {
            rs.setCurrentRow(i);
            m_ui.message(kPromptCaption, QStringLiteral("当前行[仓库]还没有填呢！"), MsgIcon::Warning);
            return false;
        }
    }
    return rs.save();
}

bool StorePrices::hasPendingChanges() const
{
    return m_records->hasPendingChanges();
}

bool StorePrices::confirmClose()
{
    if (!hasPendingChanges())
        return true;
    return m_ui.ask(QStringLiteral("提示"), QStringLiteral("数据没有保存，您确信要退出吗"), false, MsgIcon::Question);
}

} // namespace lc
