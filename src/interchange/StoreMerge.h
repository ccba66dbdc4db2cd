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
class StoreMerge {
public:
    StoreMerge(db::Database& source, db::Database& destination);

    MergeResult merge(const QVector<ExchangedTable>& tables);

private:
    db::Database& source_;
    db::Database& destination_;
};

}  // namespace interchange
}  // namespace lc
