#pragma once
// SQLite's engine: the sqlite3 C API on the handle of Qt's connection.
// Internal to core/db.
#include "core/db/Engine.h"

#include <QHash>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lc::db {

namespace detail {
class Utf8Texts;
// SQLite's number for a decimal already rounded: true with `whole` set for a
// whole number a double holds exactly, else false with `real` set.
bool sqliteNumber(const Decimal& d, qint64& whole, double& real);
} // namespace detail

class SqliteEngine final : public Engine {
public:
    explicit SqliteEngine(Database& db) : Engine(db) {}
    ~SqliteEngine() override;

    void open(int timeoutSeconds) override;
    void forgetStatements(bool connectionGone) override;
    void statementCacheCleared() override;
    int keptStatementCount() const override { return int(m_statements.size()); }

    QVariant boundDecimal(const Decimal& d) const override;
    bool preparesWithoutValues(const QString& sql) const override;
    std::optional<int> write(const QString& sql, const Params& params, bool prebound) override;
    std::optional<int> write(const QString& sql, const CellValue* values, qsizetype count, const int* scales) override;
    bool readSqlite(const QString& sql, const Params& params, const std::function<bool(const SqliteRow&)>& row,
                    const std::function<void(const SqliteRow&)>& noRows) override;
    std::optional<ChangeMark> changeMark() override;

    QString beginText() const override;
    void readColumns(const QString& table, QHash<QString, ColumnInfo>& map, QStringList& order) override;

    // The handle of the open connection, null when closed.
    sqlite3* handle() const { return m_handle; }
    // The write's statement kept for `sql`, prepared on its first use; null
    // when the text takes Qt's path (a schema change, no statement) or the
    // connection is not open.
    sqlite3_stmt* keptStatement(const QString& sql);
    // Steps a bound write to its end and resets it: the rows it changed.
    int finishWrite(sqlite3_stmt* st, const QString& sql);
    // Counts a statement run here (Database::statementsRun).
    void counted() { ++m_db.m_statementsRun; }

private:
    // Refuses a file that is not a database holding spec.requiredTable, or
    // that this station cannot write (ConnectionSpec::requiredTable).
    void checkRequiredTable();
    void finalizeStatements();
    void finalizeReads();

    // Statements run for their effect (writes, transaction control) prepared
    // once per text with the library's own calls and kept: Qt's binding
    // makes a placeholder name of every position on every run, which cost
    // more than the write itself.
    QHash<QString, sqlite3_stmt*> m_statements;
    // The reads of readSqlite, kept apart from the writes so that a write
    // run while a read is still stepping never finalizes it.
    QHash<QString, sqlite3_stmt*> m_reads;
    int m_readsActive = 0;
    sqlite3* m_handle = nullptr; // of the open connection
    quint64 m_opening = 0;       // this process's count of SQLite openings at its opening
    bool m_utf8 = true;          // its texts are stored as UTF-8
};

// SQLite: the pending values of a chunk as bindSqlite binds them, without a
// QVariant each: NULL, a whole number, a double or a text. A text is copied
// as UTF-8 into one buffer of the chunk when it is added (so the caller's
// text need not outlive add()), ends with a NUL and is bound in place as
// Utf8Texts binds it; a column's text equal to the one added last in it is
// taken again, so that the shared-column check finds it at once. Any other
// value (bytes, a text that is not valid UTF-16) is kept as bindable() gave
// it and bound through bindSqlite.
struct BulkInserter::SqliteValues {
    enum class Type : quint8 { Null, Integer, Real, Text, Other };
    struct Value {
        Type type = Type::Null;
        qint32 length = 0; // Text: its UTF-8 bytes, without the NUL
        union {
            qint64 integer = 0;
            double real;
            qsizetype at; // Text: its first byte in utf8; Other: its index in others
        };
    };
    // Longer texts are kept as Other (Value::length holds 32 bits).
    static constexpr qsizetype kLongestText = qsizetype(1) << 28;

    explicit SqliteValues(int columns) : lastText(size_t(columns), -1) {}

    void addNull() { values.emplace_back(); }
    void addInteger(qint64 n)
    {
        Value v;
        v.type = Type::Integer;
        v.integer = n;
        values.push_back(v);
    }
    void addReal(double d)
    {
        Value v;
        v.type = Type::Real;
        v.real = d;
        values.push_back(v);
    }
    // A decimal rounded to the column's scale, as boundDecimal gives it.
    void addDecimal(Decimal d, int scale)
    {
        if (scale >= 0)
            d = d.rounded(scale);
        qint64 whole = 0;
        double real = 0;
        if (detail::sqliteNumber(d, whole, real))
            addInteger(whole);
        else
            addReal(real);
    }
    void addOther(const QVariant& bound)
    {
        Value v;
        v.type = Type::Other;
        v.at = others.size();
        others << bound;
        values.push_back(v);
    }
    // A text that is not null; false (nothing added) when it is not valid
    // UTF-16 or too long, which the caller then adds as Other.
    bool addText(int column, QStringView text)
    {
        if (text.size() > kLongestText)
            return false;
        char* start = room(encoder.requiredSpace(text.size()) + 1);
        char* end = encoder.appendToBuffer(start, text);
        if (encoder.hasError()) {
            encoder.resetState();
            return false;
        }
        endText(column, start, end);
        return true;
    }
    void addLatin1(int column, QLatin1StringView text)
    {
        char* start = room(text.size() * 2 + 1);
        char* out = start;
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x80) {
                *out++ = c;
            } else {
                *out++ = char(0xc0 | (u >> 6));
                *out++ = char(0x80 | (u & 0x3f));
            }
        }
        endText(column, start, out);
    }
    // A value as Database::bindable gives it, typed as bindSqlite binds it.
    void addBound(int column, const QVariant& v)
    {
        if (!v.isValid() || v.isNull())
            return addNull();
        switch (v.typeId()) {
        case QMetaType::QString: {
            const auto* text = static_cast<const QString*>(v.constData());
            if (text->isNull())
                return addNull();
            if (!addText(column, *text))
                addOther(v);
            return;
        }
        case QMetaType::QByteArray:
            if (static_cast<const QByteArray*>(v.constData())->isNull())
                return addNull();
            return addOther(v);
        case QMetaType::Int:
        case QMetaType::Bool:
            return addInteger(v.toInt());
        case QMetaType::Double:
            return addReal(v.toDouble());
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return addInteger(v.toLongLong());
        default:
            return addOther(v);
        }
    }
    // Drops the values from `size` on (a row refused half way).
    void truncate(size_t size)
    {
        values.resize(std::min(values.size(), size));
        for (qsizetype& last : lastText)
            if (last >= qsizetype(size))
                last = -1;
    }
    void clear()
    {
        values.clear();
        used = 0;
        others.clear();
        std::fill(lastText.begin(), lastText.end(), -1);
    }

    // Binds one value at `index` (Other through bindSqlite, with texts of
    // its own in `otherTexts`, made on first use).
    int bind(sqlite3_stmt* st, int index, const Value& v, std::optional<detail::Utf8Texts>& otherTexts) const;
    QVariant toVariant(const Value& v) const
    {
        switch (v.type) {
        case Type::Null: return {};
        case Type::Integer: return QVariant(qlonglong(v.integer));
        case Type::Real: return QVariant(v.real);
        case Type::Text: return QVariant(QString::fromUtf8(utf8.constData() + v.at, v.length));
        case Type::Other: return others.at(v.at);
        }
        return {};
    }

    // Whether two values bind alike: both NULL, or of one type and equal (a
    // double bit for bit, bytes and texts kept as Other by their contents).
    bool alike(const Value& a, const Value& b) const
    {
        if (a.type != b.type)
            return false;
        switch (a.type) {
        case Type::Null:
            return true;
        case Type::Integer:
            return a.integer == b.integer;
        case Type::Real:
            return std::memcmp(&a.real, &b.real, sizeof(double)) == 0;
        case Type::Text:
            return a.length == b.length
                   && (a.at == b.at || std::memcmp(utf8.constData() + a.at, utf8.constData() + b.at, size_t(a.length)) == 0);
        case Type::Other: {
            const QVariant& x = others.at(a.at);
            const QVariant& y = others.at(b.at);
            if (x.typeId() != y.typeId())
                return false;
            if (x.typeId() == QMetaType::QByteArray)
                return *static_cast<const QByteArray*>(x.constData()) == *static_cast<const QByteArray*>(y.constData());
            if (x.typeId() == QMetaType::QString)
                return *static_cast<const QString*>(x.constData()) == *static_cast<const QString*>(y.constData());
            return false;
        }
        }
        return false;
    }
    // Which columns of the pending rows bind alike in every row and are bound
    // once, in the select list of the insert (sharedColumnsText). A bill's
    // lines share most columns (the bill, the goods, prices, dates), which
    // are then neither bound nor copied once per row. Empty when no column
    // is shared.
    std::vector<char> sharedColumns(int rows, int columns) const
    {
        if (rows < 2 || columns < 2)
            return {};
        std::vector<char> shared(size_t(columns), 1);
        int sharedCount = columns;
        for (int r = 1; r < rows && sharedCount > 0; ++r) {
            const size_t at = size_t(r) * size_t(columns);
            for (int c = 0; c < columns; ++c) {
                if (shared[size_t(c)] && !alike(values[at + size_t(c)], values[size_t(c)])) {
                    shared[size_t(c)] = 0;
                    --sharedCount;
                }
            }
        }
        if (sharedCount == 0)
            return {};
        if (sharedCount == columns) // the rows' source keeps one column
            shared[0] = 0;
        return shared;
    }

    std::vector<Value> values; // the pending rows' values, row after row
    QByteArray utf8;           // the texts, each ending with a NUL; its size is the room
    qsizetype used = 0;        // bytes of utf8 in use
    QVariantList others;
    std::vector<qsizetype> lastText; // per column: the index in values of its text added last, -1 none
    QStringEncoder encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};

private:
    char* room(qsizetype bytes)
    {
        if (used + bytes > utf8.size())
            utf8.resize(std::max({used + bytes, utf8.size() * 2, qsizetype(4096)}));
        return utf8.data() + used;
    }
    // The text just written at [start, end): refused with a NUL character,
    // taken again when it equals the column's text added last, else kept.
    void endText(int column, const char* start, char* end)
    {
        const qsizetype length = end - start;
        if (std::memchr(start, 0, size_t(length)))
            throw DbError(Database::nulCharacterMessage());
        const qsizetype last = lastText[size_t(column)];
        if (last >= 0) {
            const Value previous = values[size_t(last)];
            if (previous.length == length && std::memcmp(utf8.constData() + previous.at, start, size_t(length)) == 0) {
                values.push_back(previous);
                return;
            }
        }
        *end = '\0';
        Value v;
        v.type = Type::Text;
        v.length = qint32(length);
        v.at = used;
        used += length + 1;
        lastText[size_t(column)] = qsizetype(values.size());
        values.push_back(v);
    }
};

} // namespace lc::db
