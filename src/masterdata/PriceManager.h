#pragma once
// Bulk re-pricing of goods: the in-use goods of a category narrowed by up to
// three price conditions, shown with their own sale prices or with those of
// one store; chosen price columns recomputed as a percentage above a base
// column (in a fixed order, so a re-priced base feeds the columns after it);
// the result saved to the goods (BM_SP) or to one store's rows (SP_PRICE).

#include "core/Lookups.h"

#include <QStringList>

#include <memory>

namespace lc {

class Interaction;
class RecordSet;
struct LoginState;

namespace db {
class Database;
}

class PriceManager {
public:
    // One "汇总条件" line: a price kind (index into priceKinds()), the
    // operator (1 "=", 2 ">", 3 "<") and the value as typed; a value that is
    // not a number drops the line.
    struct Condition {
        int kind = 2;
        int op = 1;
        QString value;
    };

    PriceManager(db::Database& db, LoginState& state, Interaction& ui);
    ~PriceManager();

    // The price kinds by item index: JJ, PFJ, LSJ, HYJ, P1..P5.
    static const QStringList& priceKinds();
    static const QStringList& priceKindLabels();
    // The re-priced columns in the order they are computed: PFJ, LSJ, HYJ, P1..P5.
    static const QStringList& targets();

    // The user's in-use warehouses with the "all" row ('%') on top.
    const QList<ListRow>& warehouses();

    // Reopens the list: goods in use whose category code starts with
    // `category` ('%' or empty: all), narrowed by the conditions, in category
    // and code order. With a store (not '%') its SP_PRICE prices replace the
    // goods' own where it has a row. A store outside the user's list is
    // refused with a message and leaves the list empty. Throws db::DbError.
    void reload(const QString& category, const QList<Condition>& conditions, const QString& warehouse);
    RecordSet& records() { return *m_records; }
    QString warehouse() const { return m_warehouse; }

    // The fields the search text narrows the loaded list by, and their labels.
    static const QStringList& searchFields();
    static const QStringList& searchFieldLabels();
    // Shows only the loaded rows whose field (an index into searchFields())
    // contains `text`, letters compared without case; empty shows all. Kept
    // for the next reload.
    void setSearch(int field, const QString& text);

    // Recomputes, in every shown row, each target whose percentage text (in
    // targets() order, empty: left alone) is given, from the base column
    // `baseKind`. A text that is not a number changes nothing and is told.
    bool reprice(int baseKind, const QStringList& percentTexts);

    // Saves to BM_SP ('%') or, for every shown row, to the store's SP_PRICE
    // row (updated or created). Needs the goods-edit right SPTZ. One
    // transaction; "保存成功！" or "保存失败！原因：" + the error.
    bool save();

private:
    db::Database& m_db;
    LoginState& m_state;
    Interaction& m_ui;
    std::unique_ptr<RecordSet> m_records;
    QList<ListRow> m_warehouses;
    bool m_warehousesRead = false;
    QString m_warehouse = QStringLiteral("%");
    int m_searchField = 0;
    QString m_searchText;
};

} // namespace lc
