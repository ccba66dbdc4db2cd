#pragma once

#include "core/Lookups.h"
#include "core/Rights.h"
#include "core/db/Database.h"

#include <QDate>
#include <QList>
#include <QString>

namespace lc {
class IniFile;
struct LoginState;
}

namespace lc::reports {

// The nine input kinds of a condition item (GG_CXXM.LX).
enum class InputKind { Lookup1, Lookup2, Lookup3, Lookup4, Partner, Goods, Numeric, Text, Date, Unknown };
InputKind inputKind(const QString& lx);   // "Lookup1".."Lookup4", "choice1", "choice2", "numeric", "string", "date"
QString inputKindText(InputKind kind);

// One item of the condition catalogue: what the user may test and how it is
// entered. `field` is the column the report's query names (checked as a
// plain, optionally qualified column whenever it is used).
struct ConditionItem {
    QString caption;   // XM
    InputKind kind = InputKind::Unknown;
    QString table;     // Z1: the master table of Lookup2..Lookup4
    QString choices;   // Z2: "code-name;" entries of Lookup1
    QString field;     // ZD
};

// One defined condition as it is stored (GG_CXTJ): the item by its caption,
// the operator, the value as shown and the value tested (a code, a name, a
// number, a text or a date-time text), never SQL.
struct Condition {
    QString caption; // XM
    QString symbol;  // FH: "=", "<", ">", "属于", "包含", ">=", "<="
    QString shown;   // Z1
    QString value;   // Z2
    friend bool operator==(const Condition&, const Condition&) = default;
};

// What the user entered for the current item.
struct ConditionInput {
    QString code;                          // lookups, partner, goods: the chosen code
    QString name;                          // its name as shown
    QString number;                        // numeric: the number as typed
    QString numberSymbol = QStringLiteral("="); // "=", "<" or ">"
    QString text;                          // string
    QDate from, to;                        // date
};

// The query-condition builder's rules: the items of a condition key, the
// conditions of one operator and key (kept in memory until saved), the
// condition as SQL with bound values, and the store in GG_CXTJ.
class ConditionBuilder {
public:
    // An empty key works under "PUBLIC" and never saves automatically.
    ConditionBuilder(db::Database& db, const LoginState& state, const QString& key);

    QString key() const { return m_key; }
    bool isPublic() const { return m_public; }

    // The catalogue items of the key, by XH; then the operator's stored
    // conditions (those whose item is gone are dropped).
    void load();
    // Items made from a result's fields (name, title): a field whose title
    // occurs in a PUBLIC item's caption takes that item's kind, table and
    // choices, and its field (or the field's own name when the item has
    // none; a bare column of the item is taken on the table of a field named
    // "Z.DWMC": "DWBM" tests Z.DWBM). Fields titled "单位" are skipped.
    void loadForFields(const QList<QPair<QString, QString>>& fields);

    const QList<ConditionItem>& items() const { return m_items; }
    const ConditionItem* item(const QString& caption) const;
    // The values a lookup item offers: Lookup1 its choices (an entry after
    // the last ";" is ignored); Lookup2..4 the enabled rows of its table
    // (warehouses limited to the operator's, Lookup4 indented by level).
    QList<ListRow> valueList(const ConditionItem& item);

    // Adds the condition(s) the input makes; false (nothing added, `error`
    // set when there is something to say) for an empty or invalid input.
    bool add(const ConditionItem& item, const ConditionInput& input, QString* error = nullptr);
    void remove(int index);
    void clear() { m_conditions.clear(); }
    const QList<Condition>& conditions() const { return m_conditions; }
    void setConditions(const QList<Condition>& conditions) { m_conditions = conditions; }

    // The conditions joined by "and" as one filter (" and (...)"); empty
    // when there are none. Throws db::DbError for an item field that is no
    // plain column.
    SqlFilter filter() const;

    // OK: renumbers and writes the operator's conditions of the key in one
    // transaction (all of them removed when autoSave is off or the key is
    // PUBLIC). A database failure is rolled back and reported as false.
    bool save(bool autoSave);

    static bool autoSaveSetting(const IniFile& ini);
    static void writeAutoSaveSetting(IniFile& ini, bool on);

private:
    // The operator's stored conditions of the key whose item is offered.
    void loadStored();

    db::Database& m_db;
    const LoginState& m_state;
    QString m_key;
    bool m_public = false;
    QList<ConditionItem> m_items;
    QList<Condition> m_conditions;
};

} // namespace lc::reports
