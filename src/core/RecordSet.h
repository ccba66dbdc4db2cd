#pragma once

#include "core/Decimal.h"
#include "core/db/Database.h"

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <memory>
#include <stdexcept>

namespace lc {

class Interaction;

// A mistake in the use of a record set: an unknown field name, a row out of
// range, a set that is not open, an update table without its key fields.
// What a user typed never raises it: bad input is refused with a message.
class RecordSetError : public std::runtime_error {
public:
    explicit RecordSetError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The kind of value a field holds. In a row a value is one of: QString (Text),
// qint64 (Integer), lc::Decimal (Decimal), QDateTime to the second (DateTime),
// the QString "T" or "F" (Flag), QByteArray (Binary); NULL is an invalid
// QVariant. Auto, only in definitions, lets open() take the type from the
// source column or from what the query returns.
enum class FieldType { Auto, Text, Integer, Decimal, DateTime, Flag, Binary };

// One field (column) of a record set. The same struct serves as a definition
// given before open (unset parts are filled from the data) and as the field of
// an open set.
struct RecordField {
    // The name used to look the field up (case-insensitively). Fields made
    // from a query are named by its column names in upper case (PostgreSQL
    // reports unquoted names in lower case, SQLite as written), unless a
    // definition gives the spelling.
    QString name;
    FieldType type = FieldType::Auto;
    QString label;            // the display label; empty shows the name
    bool visible = true;
    int scale = -1;           // Decimal: decimals every value is rounded to; -1: the source column's (none without one)
    int width = -1;           // Text: most characters; -1: the source column's (no limit without one)
    int precision = -1;       // Decimal: digits in all; -1: the source column's (no limit without one)
    // Decimal: "0" or "0." followed by one zero per decimal shown ("0.000");
    // empty shows `scale` decimals. DateTime: a QDateTime format; empty shows
    // "yyyy-MM-dd HH:mm:ss", or "yyyy-MM-dd" for a value at midnight.
    QString displayFormat;
    int displayWidth = 0;     // preferred column width in characters; 0 = the view's choice
    bool readOnly = false;    // refuses typed entry (setText, views); code may still set the value
    int tag = 0;              // free mark for windows (price, cost, layout rules)
    // The real table and column the values come from; they give the type,
    // scale and width, and a field is written back only when its source
    // table is the update table. Empty: the update table's column of the same
    // name, if there is one; otherwise a computed column that is never written.
    QString sourceTable;
    QString sourceColumn;
    bool runtime = false;     // a field of the set only: starts NULL, never read nor written, never makes a row pending

    QString displayLabel() const { return label.isEmpty() ? name : label; }
};

// Where a row stands against the database. Visible rows are never Deleted:
// deleted rows wait, unseen, for the next save.
enum class RowState { Unchanged, Inserted, Modified, Deleted };

struct SortKey {
    QString field;
    bool ascending = true;
};

enum class LocateOption {
    CaseInsensitive = 0x1, // text compares ignoring case
    PartialKey = 0x2,      // text matches when the field begins with the value
};
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

// A hook's answer: go on, or refuse. A refusal with a message shows it (caption
// "提示") through the set's Interaction; one without refuses silently.
class Verdict {
public:
    static Verdict accept() { return Verdict(true, {}); }
    static Verdict refuse(const QString& message = {}) { return Verdict(false, message); }
    bool accepted() const { return m_accepted; }
    const QString& message() const { return m_message; }

private:
    Verdict(bool accepted, const QString& message) : m_accepted(accepted), m_message(message) {}
    bool m_accepted;
    QString m_message;
};

// What a field hook is told about a change.
struct FieldChange {
    int row = -1;        // the visible row
    int field = -1;      // the field's index
    QString fieldName;   // the field's name as the set spells it
    QVariant oldValue;   // the value before the change
    // The converted value about to be stored (beforeChange) or just stored
    // (afterChange); for set-text hooks the text as typed.
    QVariant newValue;

    // Folding case keeps every code unit in its place, so names of other
    // lengths differ: told without comparing them.
    bool is(const QString& name) const
    {
        return fieldName.size() == name.size() && fieldName.compare(name, Qt::CaseInsensitive) == 0;
    }
};

class RecordRow;

// The rows a list or bill window works on, held in memory: typed fields with
// labels, scales and tags; rows inserted, edited and deleted in memory and
// written back together, in one transaction, by their key columns.
//
// Opening. Definitions (defineField, createRuntimeField, the attribute
// setters while closed) and the update table are set up once; each open()
// runs the query with bound parameters and builds the fields from its
// columns, in order, followed by the runtime fields. A field takes its type,
// scale and width from its definition, else from its source column in the
// real table, else from what the query returned. Reopening drops every
// pending change. openEmpty() gives a set of the defined fields without a
// database, for rows built in memory.
//
// Rows. Row numbers are positions among the visible rows (filtered and
// sorted). Rows keep their places while they are edited; sort() and
// setFilter() place them again. One row is current (-1 when there is none);
// inserting makes the new row current.
//
// Changes. setValue() is the program's way to change a value, setText() the
// user's: it refuses read-only fields and hands the text to the field's
// set-text hook when there is one. Either way a value is converted to the
// field's type (text too long for the column, a bad number or date, a flag
// other than T/F are refused with a message), decimals are rounded half away
// from zero to the field's scale, empty text clears any field but a Text one
// (which holds ""), and a value equal to the current one changes nothing and
// fires nothing. Otherwise, in this order:
//   1. the set-text hook (setText only; it stores through setValue itself),
//   2. the beforeChange validators in the order they were added; the first
//      refusal stops the change and the old value stays,
//   3. the value is stored (the row becomes Modified unless it is Inserted or
//      the field is a runtime field) and valueChanged is emitted,
//   4. the afterChange hooks in the order they were added. A change made by a
//      hook runs its own steps 2-4 at once, before the next hook.
// A hook that is running is not called again by the changes it causes,
// directly or through other hooks, unless it was added as reentrant. Hooks
// added for an empty field list see every field. Row hooks (before/after
// insert and delete) follow the same rules; a refusing beforeInsert or
// beforeDelete stops the insert or delete.
//
// Saving. save() writes every pending change in one transaction: deletes,
// then updates, then inserts. Updates and deletes find their row by the key
// fields' original values plus the original values of the guard fields; each
// must hit exactly one row, else the whole save fails. Updates set only the
// stored fields that changed; inserts give the non-NULL stored fields (the
// database fills its defaults for the others, which the set learns only when
// reopened) and always the guard fields. A row whose key the database
// assigned (identity) must be reopened before it can be saved again.
// Decimals are rounded to the column's scale by the database layer. On
// failure everything is rolled back, the rows stay pending as they were, and
// "保存失败！原因：" + the error is shown.
class RecordSet : public QObject {
    Q_OBJECT
public:
    using Validator = std::function<Verdict(RecordSet&, const FieldChange&)>;
    using ChangeHook = std::function<void(RecordSet&, const FieldChange&)>;
    // Gets the typed text in FieldChange::newValue; stores what it makes of
    // it with setValue (or nothing), or refuses.
    using TextHook = std::function<Verdict(RecordSet&, const FieldChange&)>;
    // Told only which field of which (visible) row changes.
    using ChangeSeen = std::function<void(RecordSet&, int row, int field)>;
    using RowCheck = std::function<Verdict(RecordSet&, int row)>;
    using RowHook = std::function<void(RecordSet&, int row)>;
    using Filter = std::function<bool(const RecordRow&)>;

    // Refusals and save results are shown through `ui` when it is given.
    explicit RecordSet(Interaction* ui = nullptr, QObject* parent = nullptr);
    ~RecordSet() override;

    Interaction* interaction() const;

    // --- fields -------------------------------------------------------------

    // Adds or replaces the definition of the field `field.name`. It takes
    // effect at the next open; while open, a runtime field is added at once
    // (NULL in every row) and the display attributes of an existing field
    // change at once.
    void defineField(const RecordField& field);
    // A runtime field by type code: 1 text of `size` characters, 3 integer,
    // 8 decimal with 4 places, 9 date (shown "yyyy-MM-dd"), 11 date-time
    // (shown "yyyy-MM-dd" and 10 wide when size is 10). The label is used when
    // not empty, the display width when above 0. Any other code adds nothing
    // and returns false.
    bool createRuntimeField(const QString& name, const QString& label, bool visible, int displayWidth,
                            int size, int typeCode);

    int fieldCount() const;
    const RecordField& field(int index) const;
    const RecordField& field(const QString& name) const;
    int fieldIndex(const QString& name) const; // -1 when there is none
    // Whether save() writes the field: its source is the update table's column.
    bool isStored(int index) const;

    // Display attributes. While open they change the field at once (an
    // unknown name throws) and are kept for later opens; while closed they go
    // into the definitions.
    void setLabel(const QString& field, const QString& label);
    void setVisible(const QString& field, bool visible);
    void setReadOnly(const QString& field, bool readOnly);
    void setTag(const QString& field, int tag);
    void setDisplayFormat(const QString& field, const QString& format);

    // --- opening --------------------------------------------------------------

    // The table save() writes, the fields that find a row in it, and the
    // fields whose original values must still be in the row (concurrency
    // guards such as a stamp). Set before open; all must be stored fields
    // when saving.
    void setUpdateTable(const QString& table, const QStringList& keyFields,
                        const QStringList& guardFields = {});
    QString updateTable() const;

    // Runs the query and holds its rows; the first becomes current. Throws
    // db::DbError (a failing query), RecordSetError (two columns of one name,
    // a definition's source column missing, a value not of its field's type);
    // the set is then left as it was.
    void open(db::Database& db, const QString& sql, const db::Params& params = {});
    void openEmpty();
    void close();
    bool isOpen() const;
    db::Database* database() const; // the one open() used; nullptr otherwise

    // --- rows -----------------------------------------------------------------

    int rowCount() const;
    // Read access to a visible row (throws RecordSetError when out of range).
    RecordRow row(int row) const;
    int currentRow() const;
    RecordRow current() const; // an invalid RecordRow when there is no current row
    void setCurrentRow(int row);
    // Navigation; each returns whether it moved (next() at the last row does
    // not). Walk with: for (bool on = rs.first(); on; on = rs.next()).
    bool first();
    bool next();
    bool prior();
    bool last();
    // A number that names a row for as long as it is in the set.
    quint64 rowId(int row) const;

    // A new row (all NULL, Inserted) before visible row `before` (at the end
    // when it is out of range); it becomes current. Returns its row, or -1
    // when a beforeInsert hook refused.
    int insertRow(int before);
    int appendRow();
    // Appends `count` rows at once, as appendRow would one by one: each new
    // row passes the beforeInsert checks (the first refusal ends the batch),
    // gets its afterInsert hooks and then `fill` (may be empty). Views hear
    // of the rows in one insert and of their values in one change, and the
    // last new row becomes current once. Every row of the batch is in the
    // set when the first afterInsert hook runs (rowCount() counts them all).
    // Returns how many rows were added.
    int appendRows(int count, const std::function<void(RecordSet&, int row, int index)>& fill = {});

    // While a Batch lives, value changes are told to views in one
    // valuesChanged over the rows touched, and the current row in one
    // currentRowChanged when it ends (hooks run as always). Batches nest;
    // rows inserted, removed or placed again flush what was collected first.
    class Batch {
    public:
        explicit Batch(RecordSet& set);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        RecordSet& m_set;
    };

    // Lists fetched in steps: `more` appends the next rows (through
    // appendFetched) and returns whether any are left after them. Views ask
    // canFetchMore()/fetchMore() as they scroll; sort, filter and locate
    // fetch every row first. Cleared by open(), openEmpty() and close().
    void setFetcher(std::function<bool(RecordSet&)> more);
    // Nothing is fetched while rows are pending (new rows stay last).
    bool canFetchMore() const;
    void fetchMore();
    void fetchAll();
    // Appends the rows of a query with the set's fields (as open() read
    // them, in the same column order) as unchanged rows; returns how many.
    int appendFetched(db::Query& query);
    // The last row open() or appendFetched() read from the database (an
    // invalid row when it read none, or after a save or close).
    RecordRow lastRead() const;
    // Removes a visible row; a row that was inserted is forgotten, any other
    // is deleted from the database at the next save. False when refused.
    bool deleteRow(int row);
    // Forgets every row at once, as though none had been read: nothing is
    // deleted from the database, no delete hooks run, pending changes go and
    // views hear one reset. For a list replaced whole (a new report result);
    // costs the same however many rows there were. The fields and the
    // fetcher stay.
    void clearRows();
private:
    struct Row;

public:
    // The values of a row that replaceRows makes. Each value is converted as
    // setValue converts it; one setValue would refuse is refused the same way
    // (message, lastError(), false) and its cell stays NULL.
    class RowValues {
    public:
        bool set(int field, const QVariant& value);
        bool setDecimal(int field, const Decimal& value);

    private:
        friend class RecordSet;
        RowValues(RecordSet& set, Row& row) : m_set(set), m_row(row) {}
        RecordSet& m_set;
        Row& m_row;
    };
    // Replaces every row at once with `count` rows computed whole (a report
    // result): `fill(index, values)` sets row `index`'s values by field
    // index, the rest stay NULL. The rows are as though read: unchanged,
    // nothing pending, no hooks run. They are then ordered by `sort`, which
    // becomes the set's order as with sort() (an empty list: the order
    // given), and the first is current. Views hear one reset, however many
    // rows go and come; if `fill` throws, the set is as it was. The fields
    // and the fetcher stay.
    void replaceRows(int count, const std::function<void(int index, RowValues& values)>& fill,
                     const QList<SortKey>& sort = {});

    // True when stored; false when refused (the message shown and kept in
    // lastError()). Exceptions from hooks propagate.
    bool setValue(int row, const QString& field, const QVariant& value);
    bool setValue(int row, int field, const QVariant& value);
    bool setDecimal(int row, const QString& field, const Decimal& value);
    bool setText(int row, const QString& field, const QString& text);
    bool setText(int row, int field, const QString& text);
    // A value the database holds for a field of these rows (one an insert
    // left to its column's default), taken as though read with it:
    // converted once as setValue converts it, no hooks run, nothing becomes
    // pending, views hear the change. False, and nothing taken, where
    // setValue would refuse it.
    bool takeStoredValue(const QList<int>& rows, int field, const QVariant& value);
    // The message of the last refusal or failed save.
    QString lastError() const;

    // --- hooks (each returns an id for removeHook) -------------------------------

    int beforeChange(const QStringList& fields, Validator validator);
    int afterChange(const QStringList& fields, ChangeHook hook, bool reentrant = false);
    // A beforeChange validator that always accepts, or an afterChange hook,
    // that is told only the row and the field: called in the same place and
    // under the same rules, without the values a FieldChange holds (which
    // cost a copy each).
    int beforeChangeSeen(const QStringList& fields, ChangeSeen seen);
    int afterChangeSeen(const QStringList& fields, ChangeSeen seen, bool reentrant = false);
    // One set-text hook per field: a later one for the same field replaces it.
    int onSetText(const QStringList& fields, TextHook hook);
    int beforeInsert(RowCheck check); // row = where the new row would go
    int afterInsert(RowHook hook);    // e.g. default values
    int beforeDelete(RowCheck check);
    int afterDelete(RowHook hook);    // row = where the deleted row was
    void removeHook(int id);

    // --- sort, filter, locate --------------------------------------------------

    // Orders the visible rows by the keys, in memory and stably (NULL first;
    // numbers and dates by value, text in the locale's order). An empty list
    // returns to the order the rows were read and inserted in. Rows edited
    // later keep their places until the next sort().
    void sort(const QList<SortKey>& keys);
    QList<SortKey> sortKeys() const;
    // Shows only the rows the predicate accepts (an empty filter shows all).
    // Like sort(), it is applied now: rows edited later stay until it is set again.
    void setFilter(Filter filter);
    bool isFiltered() const;
    // The first visible row whose fields equal the values (converted to each
    // field's type); it becomes current. -1, and no move, when none matches.
    int locate(const QStringList& fields, const QVariantList& values, LocateOptions options = {});
    // The first visible row whose field reads as empty text (NULL or "", as
    // row(r).text(field) gives it); -1 when none. Moves nothing and reads no
    // rows not yet fetched; one pass over the rows' cells, no string made.
    int firstEmptyRow(const QString& field) const;

    // --- pending changes and saving ----------------------------------------------

    // Inserted, modified or deleted rows not yet saved; false for a closed set.
    bool hasPendingChanges() const;
    // writeChanges in a transaction of its own, then acceptChanges; shows
    // "保存成功！" unless quiet, or "保存失败！原因：" + the error, and
    // returns false leaving everything pending. Not for use inside a
    // transaction the caller holds (throws RecordSetError): there, call
    // writeChanges, commit, then acceptChanges.
    bool save(bool quiet = false);
    // Writes every pending change inside a (nested) transaction of the set's
    // database without forgetting them; throws db::DbError or RecordSetError,
    // after which its writes are rolled back.
    void writeChanges();
    // The pending changes count as saved: current values become the originals.
    void acceptChanges();
    // Drops every pending change: inserted rows go, edited rows get their
    // original values back (runtime fields keep theirs), deleted rows return.
    void rejectChanges();

Q_SIGNALS:
    // The fields or all rows are replaced (open with other fields, close,
    // a runtime field added while open).
    void aboutToBeReset();
    void wasReset();
    // The visible rows are placed again, with the same fields: sort, filter,
    // rejectChanges, a reopen with the same fields.
    void layoutAboutToChange();
    void layoutChanged();
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void valueChanged(int row, int field);
    // Values of the rows changed inside a Batch.
    void valuesChanged(int firstRow, int lastRow);
    void fieldChanged(int field); // display attributes
    void currentRowChanged(int row);
    void pendingChangesChanged(bool pending);

private:
    friend class RecordRow;
    struct Hook;
    struct Data;

    int requireField(const QString& field) const; // the index, or throws RecordSetError
    const RecordField& fieldAt(int index) const;
    Row* rowAt(int row) const;
    template <typename Apply>
    void changeAttribute(const QString& field, Apply apply);
    bool refuse(const QString& message);
    bool store(int row, int field, const QVariant& value);
    void beginBatch();
    void endBatch();
    void flushBatch();
    void noteValueChanged(int row, int field);
    void noteCurrentChanged();
    std::vector<std::unique_ptr<Row>> readRows(db::Query& q, const QList<RecordField>& fields, int columns,
                                               quint64& nextId) const;
    void rebuildView(Row* keep);
    void placeRows(const std::function<void()>& change);
    void setPending(int delta);
    int viewIndex(const Row* row) const;
    template <typename Fn>
    void callHooks(int kind, int field, Fn&& call);
    // Runs the before-insert or before-delete checks; the message of the
    // first check that refuses (empty: refused silently), nullopt when all accept.
    std::optional<QString> rowCheckRefusal(int kind, int row);
    int addHook(int kind, const QStringList& fields, bool reentrant, const std::function<void(Hook&)>& fill);

    std::unique_ptr<Data> d;
};

// Read access to one row of a record set, for filters, hooks and windows.
// Valid until the row leaves the set (a deleted inserted row, a save that
// removes deleted rows, a reopen or close). Unknown field names throw
// RecordSetError; NULL reads as empty text, 0, an invalid date-time, false.
class RecordRow {
public:
    RecordRow() = default;
    bool isValid() const { return m_row != nullptr; }
    RowState state() const;

    QVariant value(const QString& field) const;
    QVariant value(int field) const;
    // As read or last saved; NULL for an inserted row.
    QVariant originalValue(const QString& field) const;
    bool isNull(const QString& field) const;
    bool isNull(int field) const;
    // Text: as held; Integer and Decimal: plain digits ("12.50" keeps the
    // scale); DateTime: "yyyy-MM-dd HH:mm:ss"; Flag: "T"/"F"; Binary: empty.
    QString text(const QString& field) const;
    QString text(int field) const;
    Decimal decimal(const QString& field) const;  // Text fields are parsed (DecimalParseError)
    Decimal decimal(int field) const;
    qint64 integer(const QString& field) const;
    QDateTime dateTime(const QString& field) const;
    bool flag(const QString& field) const;        // "T"
    bool flag(int field) const;
    // Whether the value's own text (value(field).toString(); NULL is empty)
    // equals `text`, compared in place: a loop over many rows copies nothing.
    bool textEquals(int field, QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    // Whether text(field) is empty once trimmed (NULL is), tested in place.
    bool isBlank(const QString& field) const;
    bool isBlank(int field) const;
    // What text(field) gives, as a view: a text field's characters in place
    // or in `buffer` (no copy on the heap), any other value's text kept in
    // `buffer`. Valid while the row's value and `buffer` stay.
    struct TextBuffer {
        char16_t chars[14];
        QString spare;
    };
    QStringView textView(const QString& field, TextBuffer& buffer) const;
    QStringView textView(int field, TextBuffer& buffer) const;
    QByteArray bytes(const QString& field) const;
    // The value viewed in place, without a QVariant (what value(field)
    // holds): valid until the row's value changes or the row goes.
    db::CellValue cell(int field) const;
    // The values of `fields`, viewed in place as cell() views each,
    // written to out[0..fields.size()) in that order: a row's cells for a
    // statement.
    void writeCells(const std::vector<int>& fields, db::CellValue* out) const;
    // Whether each of `fields` is NULL (isNull()), written to
    // out[0..fields.size()) in that order.
    void writeNulls(const std::vector<int>& fields, char* out) const;
    // The same for the row after `before` (a row of the same set), whose
    // cells `out` holds as written for it: alike[i] true where field i
    // holds in this row what it holds in `before` by its bytes (false
    // where an equal value is held otherwise), and out[i] written only
    // where not, so that a statement's rows need not make or look at a
    // repeated value again.
    void writeChangedCells(const std::vector<int>& fields, db::CellValue* out, const RecordRow& before,
                           char* alike) const;
    // The value as views show it (display format, scale).
    QString displayText(int field) const;

private:
    friend class RecordSet;
    RecordRow(const RecordSet* set, const RecordSet::Row* row) : m_set(set), m_row(row) {}
    int index(const QString& field) const;
    const RecordSet* m_set = nullptr;
    const RecordSet::Row* m_row = nullptr;
};

// The text a field shows for a value (display format, else scale).
QString formatFieldValue(const RecordField& field, const QVariant& value);

} // namespace lc

Q_DECLARE_OPERATORS_FOR_FLAGS(lc::LocateOptions)
