#include "core/RecordSet.h"

#include "core/Interaction.h"
#include "core/db/Transaction.h"

#include <QHash>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <optional>
#include <vector>

namespace lc {

namespace {

enum HookKind { BeforeChange, AfterChange, SetText, BeforeInsert, AfterInsert, BeforeDelete, AfterDelete };

const QString kCaption = QStringLiteral("提示");

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

bool holdsDecimal(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<Decimal>();
}

QString plainText(const QVariant& v)
{
    if (holdsDecimal(v))
        return v.value<Decimal>().toString();
    if (v.metaType().id() == QMetaType::QDateTime)
        return db::storedDateTimeText(v.toDateTime());
    return v.toString();
}

// What a column of a real table holds.
FieldType typeOfColumn(const db::ColumnInfo& c)
{
    const QString& t = c.typeName;
    if (c.scale >= 0 || t == QLatin1String("numeric") || t == QLatin1String("decimal") || t == QLatin1String("real")
        || t == QLatin1String("float") || t.startsWith(QLatin1String("double")))
        return FieldType::Decimal;
    static const QStringList integers = {QStringLiteral("integer"), QStringLiteral("int"), QStringLiteral("smallint"),
                                         QStringLiteral("bigint"), QStringLiteral("tinyint"), QStringLiteral("int2"),
                                         QStringLiteral("int4"), QStringLiteral("int8")};
    if (integers.contains(t))
        return FieldType::Integer;
    if (t.startsWith(QLatin1String("timestamp")) || t == QLatin1String("datetime") || t == QLatin1String("date")
        || t == QLatin1String("smalldatetime"))
        return FieldType::DateTime;
    if (t == QLatin1String("blob") || t == QLatin1String("bytea") || t == QLatin1String("image"))
        return FieldType::Binary;
    return FieldType::Text;
}

// What a computed column holds, as far as the driver tells.
FieldType typeOfResult(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Decimal;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Binary;
    case QMetaType::Bool:
        return FieldType::Flag;
    default:
        return FieldType::Text;
    }
}

std::optional<QDateTime> parseDateTimeText(const QString& text)
{
    const QString s = text.trimmed();
    QDateTime dt = db::parseStoredDateTime(s);
    if (dt.isValid())
        return dt;
    static const char* formats[] = {"yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy-M-d", "yyyy/M/d H:m:s", "yyyy/M/d H:m",
                                    "yyyy/M/d", "yyyy.M.d"};
    for (const char* f : formats) {
        dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}

QDateTime toSeconds(QDateTime dt)
{
    const QTime t = dt.time();
    if (t.msec() != 0)
        dt.setTime(QTime(t.hour(), t.minute(), t.second()));
    return dt;
}

// Converts `in` to the field's type; returns the refusal text, empty when
// the value is fine. `entry` marks a value being entered (width checked, flags
// validated) rather than one read from the database.
QString convertValue(const RecordField& f, const QVariant& in, QVariant& out, bool entry)
{
    out = QVariant();
    if (isNullValue(in))
        return {};
    const int t = in.metaType().id();
    const bool isText = t == QMetaType::QString;
    const QString shown = plainText(in);
    const auto refusal = [&](const QString& what) {
        return QStringLiteral("[%1]的值[%2]%3").arg(f.displayLabel(), shown, what);
    };
    switch (f.type) {
    case FieldType::Auto:
    case FieldType::Text: {
        if (entry && f.width >= 0 && shown.size() > f.width)
            return QStringLiteral("[%1]最多只能输入%2个字符！").arg(f.displayLabel()).arg(f.width);
        out = shown;
        return {};
    }
    case FieldType::Integer:
    case FieldType::Decimal: {
        if (isText && shown.trimmed().isEmpty())
            return {};
        const bool integer = f.type == FieldType::Integer;
        const QString notNumber = integer ? QStringLiteral("不是合法的整数！") : QStringLiteral("不是合法的数字！");
        if (t == QMetaType::Bool)
            return refusal(notNumber);
        try {
            Decimal d = Decimal::fromVariant(isText ? QVariant(shown.trimmed()) : in);
            if (integer) {
                if (d.normalized().scale() != 0)
                    return refusal(notNumber);
                out = d.toInt64();
            } else {
                out = QVariant::fromValue(f.scale >= 0 ? d.rounded(f.scale) : d);
            }
            return {};
        } catch (const DecimalOverflow&) {
            return refusal(QStringLiteral("超出允许范围！"));
        } catch (const DecimalError&) {
            return refusal(notNumber);
        }
    }
    case FieldType::DateTime: {
        if (t == QMetaType::QDateTime) {
            out = toSeconds(in.toDateTime());
            return {};
        }
        if (t == QMetaType::QDate) {
            out = in.toDate().startOfDay();
            return {};
        }
        if (isText && shown.trimmed().isEmpty())
            return {};
        const auto dt = parseDateTimeText(shown);
        if (!dt)
            return refusal(QStringLiteral("不是合法的日期！"));
        out = toSeconds(*dt);
        return {};
    }
    case FieldType::Flag: {
        if (t == QMetaType::Bool) {
            out = in.toBool() ? QStringLiteral("T") : QStringLiteral("F");
            return {};
        }
        if (!entry) { // what the table holds, as it is
            out = shown;
            return {};
        }
        const QString s = shown.trimmed().toUpper();
        if (s.isEmpty())
            return {};
        if (s != QLatin1String("T") && s != QLatin1String("F"))
            return refusal(QStringLiteral("只能是T或F！"));
        out = s;
        return {};
    }
    case FieldType::Binary:
        if (t != QMetaType::QByteArray)
            return QStringLiteral("[%1]只能保存二进制数据！").arg(f.displayLabel());
        out = in;
        return {};
    }
    return {};
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = isNullValue(a);
    const bool bn = isNullValue(b);
    if (an || bn)
        return an == bn;
    if (holdsDecimal(a) && holdsDecimal(b))
        return a.value<Decimal>() == b.value<Decimal>();
    return a == b;
}

int compareValues(FieldType type, const QVariant& a, const QVariant& b)
{
    const bool an = isNullValue(a);
    const bool bn = isNullValue(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case FieldType::Decimal:
        return Decimal::compare(a.value<Decimal>(), b.value<Decimal>());
    case FieldType::Integer: {
        const qint64 x = a.toLongLong();
        const qint64 y = b.toLongLong();
        return (x > y) - (x < y);
    }
    case FieldType::DateTime: {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case FieldType::Binary:
        return a.toByteArray().compare(b.toByteArray());
    default:
        return QString::localeAwareCompare(a.toString(), b.toString());
    }
}

// Decimals a display format such as "0.00" shows.
int placesOfFormat(const QString& format)
{
    const int point = format.lastIndexOf(u'.');
    if (point < 0)
        return 0;
    int places = 0;
    for (int i = point + 1; i < format.size(); ++i) {
        if (format[i] == u'0' || format[i] == u'#')
            ++places;
    }
    return std::min(places, int(Decimal::MaxScale));
}

RecordField asRuntimeField(RecordField f)
{
    if (f.type == FieldType::Auto)
        f.type = FieldType::Text;
    f.runtime = true;
    f.sourceTable.clear();
    f.sourceColumn.clear();
    return f;
}

void copyDisplayAttributes(const RecordField& from, RecordField& to)
{
    to.label = from.label;
    to.visible = from.visible;
    to.readOnly = from.readOnly;
    to.tag = from.tag;
    to.displayFormat = from.displayFormat;
    to.displayWidth = from.displayWidth;
}

} // namespace

QString formatFieldValue(const RecordField& field, const QVariant& value)
{
    if (isNullValue(value))
        return {};
    switch (field.type) {
    case FieldType::Decimal: {
        const Decimal d = holdsDecimal(value) ? value.value<Decimal>() : Decimal::fromVariant(value);
        const int places = field.displayFormat.isEmpty() ? field.scale : placesOfFormat(field.displayFormat);
        return places >= 0 ? d.toString(places) : d.toString();
    }
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!field.displayFormat.isEmpty())
            return dt.toString(field.displayFormat);
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case FieldType::Integer:
        return QString::number(value.toLongLong());
    case FieldType::Binary:
        return {};
    default:
        return value.toString();
    }
}

// ---------------------------------------------------------------------------

struct RecordSet::Row {
    QVariantList values;
    QVariantList original; // empty for an inserted row
    RowState state = RowState::Unchanged;
    quint64 id = 0;
};

struct RecordSet::Hook {
    int id = 0;
    int kind = 0;
    QStringList fields; // upper case; empty = every field
    bool reentrant = false;
    int running = 0;
    bool removed = false;
    Validator validator;
    ChangeHook change;
    TextHook text;
    RowCheck rowCheck;
    RowHook rowHook;

    bool matches(const QString& upperName) const { return fields.isEmpty() || fields.contains(upperName); }
};

struct RecordSet::Data {
    Interaction* ui = nullptr;
    db::Database* db = nullptr;
    bool open = false;
    QList<RecordField> defs;
    QList<RecordField> fields;
    QHash<QString, int> index; // upper name -> field
    QString updateTable;
    QStringList keyFields;
    QStringList guardFields;
    std::vector<std::unique_ptr<Row>> rows; // every row, deleted ones too, in read/insert order
    QList<Row*> view;                       // the visible rows in their order
    int current = -1;
    quint64 nextRowId = 1;
    int pending = 0;
    QList<SortKey> sort;
    Filter filter;
    std::vector<std::shared_ptr<Hook>> hooks;
    int nextHookId = 1;
    QString lastError;

    const RecordField* definition(const QString& name) const
    {
        for (const RecordField& f : defs) {
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        }
        return nullptr;
    }
};

namespace {

struct Running {
    explicit Running(int& counter) : m_counter(counter) { ++m_counter; }
    ~Running() { --m_counter; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    int& m_counter;
};

} // namespace

RecordSet::RecordSet(Interaction* ui, QObject* parent) : QObject(parent), d(std::make_unique<Data>())
{
    d->ui = ui;
}

RecordSet::~RecordSet() = default;

Interaction* RecordSet::interaction() const
{
    return d->ui;
}

// --- fields -----------------------------------------------------------------

int RecordSet::fieldCount() const
{
    return int(d->fields.size());
}

const RecordField& RecordSet::fieldAt(int index) const
{
    if (index < 0 || index >= d->fields.size())
        throw RecordSetError(QStringLiteral("没有第%1个字段！").arg(index));
    return d->fields[index];
}

const RecordField& RecordSet::field(int index) const
{
    return fieldAt(index);
}

const RecordField& RecordSet::field(const QString& name) const
{
    const int i = requireField(name);
    return d->fields[i];
}

int RecordSet::fieldIndex(const QString& name) const
{
    return d->index.value(name.toUpper(), -1);
}

bool RecordSet::isStored(int index) const
{
    const RecordField& f = fieldAt(index);
    return !f.runtime && !f.sourceColumn.isEmpty() && !d->updateTable.isEmpty()
        && f.sourceTable.compare(d->updateTable, Qt::CaseInsensitive) == 0;
}

void RecordSet::defineField(const RecordField& field)
{
    if (field.name.trimmed().isEmpty())
        throw RecordSetError(QStringLiteral("字段没有名称！"));
    bool replaced = false;
    for (RecordField& def : d->defs) {
        if (def.name.compare(field.name, Qt::CaseInsensitive) == 0) {
            def = field;
            replaced = true;
        }
    }
    if (!replaced)
        d->defs << field;
    if (!d->open)
        return;
    const int i = fieldIndex(field.name);
    if (i >= 0) {
        copyDisplayAttributes(field, d->fields[i]);
        Q_EMIT fieldChanged(i);
    } else if (field.runtime) {
        Q_EMIT aboutToBeReset();
        d->index.insert(field.name.toUpper(), int(d->fields.size()));
        d->fields << asRuntimeField(field);
        for (auto& r : d->rows) {
            r->values << QVariant();
            if (!r->original.isEmpty())
                r->original << QVariant();
        }
        Q_EMIT wasReset();
    }
}

bool RecordSet::createRuntimeField(const QString& name, const QString& label, bool visible, int displayWidth,
                                   int size, int typeCode)
{
    RecordField f;
    f.name = name;
    f.label = label;
    f.visible = visible;
    f.runtime = true;
    if (displayWidth > 0)
        f.displayWidth = displayWidth;
    switch (typeCode) {
    case 1:
        f.type = FieldType::Text;
        f.width = size > 0 ? size : -1;
        break;
    case 3:
        f.type = FieldType::Integer;
        break;
    case 8:
        f.type = FieldType::Decimal;
        f.scale = 4;
        break;
    case 9:
        f.type = FieldType::DateTime;
        f.displayFormat = QStringLiteral("yyyy-MM-dd");
        break;
    case 11:
        f.type = FieldType::DateTime;
        if (size == 10) {
            f.displayFormat = QStringLiteral("yyyy-MM-dd");
            f.displayWidth = 10;
        }
        break;
    default:
        return false;
    }
    defineField(f);
    return true;
}

template <typename Apply>
void RecordSet::changeAttribute(const QString& name, Apply apply)
{
    int live = -1;
    QString spelling = name;
    if (d->open) {
        live = requireField(name);
        apply(d->fields[live]);
        spelling = d->fields[live].name;
    }
    bool found = false;
    for (RecordField& def : d->defs) {
        if (def.name.compare(name, Qt::CaseInsensitive) == 0) {
            apply(def);
            found = true;
        }
    }
    if (!found) {
        RecordField def;
        def.name = spelling;
        apply(def);
        d->defs << def;
    }
    if (live >= 0)
        Q_EMIT fieldChanged(live);
}

void RecordSet::setLabel(const QString& field, const QString& label)
{
    changeAttribute(field, [&](RecordField& f) { f.label = label; });
}

void RecordSet::setVisible(const QString& field, bool visible)
{
    changeAttribute(field, [&](RecordField& f) { f.visible = visible; });
}

void RecordSet::setReadOnly(const QString& field, bool readOnly)
{
    changeAttribute(field, [&](RecordField& f) { f.readOnly = readOnly; });
}

void RecordSet::setTag(const QString& field, int tag)
{
    changeAttribute(field, [&](RecordField& f) { f.tag = tag; });
}

void RecordSet::setDisplayFormat(const QString& field, const QString& format)
{
    changeAttribute(field, [&](RecordField& f) { f.displayFormat = format; });
}

// --- opening ------------------------------------------------------------------

void RecordSet::setUpdateTable(const QString& table, const QStringList& keyFields, const QStringList& guardFields)
{
    if (d->open)
        throw RecordSetError(QStringLiteral("要保存的表须在打开记录集之前指定！"));
    d->updateTable = table.isEmpty() ? QString() : db::Dialect::checkedIdentifier(table);
    d->keyFields = keyFields;
    d->guardFields = guardFields;
}

QString RecordSet::updateTable() const
{
    return d->updateTable;
}

void RecordSet::open(db::Database& db, const QString& sql, const db::Params& params)
{
    if (!d->updateTable.isEmpty() && !db.tableExists(d->updateTable))
        throw RecordSetError(QStringLiteral("表[%1]不存在！").arg(d->updateTable));
    db::Query q = db.query(sql, params);
    const QSqlRecord rec = q.record();

    QList<RecordField> fields;
    QHash<QString, int> index;
    const auto add = [&](const RecordField& f) {
        const QString key = f.name.toUpper();
        if (index.contains(key))
            throw RecordSetError(QStringLiteral("字段[%1]重复！").arg(f.name));
        index.insert(key, int(fields.size()));
        fields << f;
    };
    for (int i = 0; i < rec.count(); ++i) {
        const QString column = rec.fieldName(i);
        const RecordField* def = d->definition(column);
        RecordField f;
        if (def && !def->runtime) {
            f = *def;
        } else {
            f.name = column.toUpper();
        }
        std::optional<db::ColumnInfo> source;
        if (!f.sourceTable.isEmpty()) {
            const QString sourceColumn = f.sourceColumn.isEmpty() ? column : f.sourceColumn;
            source = db.column(f.sourceTable, sourceColumn);
            if (!source)
                throw RecordSetError(QStringLiteral("表[%1]中没有列[%2]！").arg(f.sourceTable, sourceColumn));
        } else if (!d->updateTable.isEmpty()) {
            source = db.column(d->updateTable, column);
            if (source)
                f.sourceTable = d->updateTable;
        }
        if (source) {
            f.sourceColumn = source->name;
            if (f.type == FieldType::Auto)
                f.type = typeOfColumn(*source);
            if (f.type == FieldType::Decimal && f.scale < 0)
                f.scale = source->scale;
            if (f.type == FieldType::Text && f.width < 0)
                f.width = source->width;
        } else {
            f.sourceColumn.clear();
            if (f.type == FieldType::Auto)
                f.type = typeOfResult(rec.field(i).metaType());
        }
        add(f);
    }
    const int columns = int(rec.count());
    for (const RecordField& def : std::as_const(d->defs)) {
        if (def.runtime)
            add(asRuntimeField(def));
    }

    std::vector<std::unique_ptr<Row>> rows;
    quint64 nextId = d->nextRowId;
    while (q.next()) {
        auto r = std::make_unique<Row>();
        r->values.reserve(fields.size());
        for (int i = 0; i < columns; ++i) {
            QVariant v;
            const QString error = convertValue(fields[i], q.value(i), v, false);
            if (!error.isEmpty())
                throw RecordSetError(error);
            r->values << v;
        }
        while (r->values.size() < fields.size())
            r->values << QVariant();
        r->original = r->values;
        r->id = nextId++;
        rows.push_back(std::move(r));
    }

    // Everything is read: now the set changes.
    bool sameFields = d->open && d->fields.size() == fields.size();
    for (int i = 0; sameFields && i < fields.size(); ++i)
        sameFields = d->fields[i].name == fields[i].name && d->fields[i].type == fields[i].type;
    const int oldCurrent = d->current;
    if (sameFields)
        Q_EMIT layoutAboutToChange();
    else
        Q_EMIT aboutToBeReset();
    d->fields = fields;
    d->index = index;
    d->rows = std::move(rows);
    d->nextRowId = nextId;
    d->db = &db;
    d->open = true;
    rebuildView(nullptr);
    if (sameFields)
        Q_EMIT layoutChanged();
    else
        Q_EMIT wasReset();
    if (d->current != oldCurrent || d->current >= 0)
        Q_EMIT currentRowChanged(d->current);
    setPending(-d->pending);
}

void RecordSet::openEmpty()
{
    const bool wasOpen = d->open;
    Q_EMIT aboutToBeReset();
    d->fields.clear();
    d->index.clear();
    for (const RecordField& def : std::as_const(d->defs)) {
        if (d->index.contains(def.name.toUpper()))
            continue;
        RecordField f = def.runtime ? asRuntimeField(def) : def;
        if (f.type == FieldType::Auto)
            f.type = FieldType::Text;
        d->index.insert(f.name.toUpper(), int(d->fields.size()));
        d->fields << f;
    }
    d->rows.clear();
    d->view.clear();
    d->db = nullptr;
    d->open = true;
    d->current = -1;
    Q_EMIT wasReset();
    if (wasOpen)
        Q_EMIT currentRowChanged(-1);
    setPending(-d->pending);
}

void RecordSet::close()
{
    if (!d->open)
        return;
    Q_EMIT aboutToBeReset();
    d->fields.clear();
    d->index.clear();
    d->rows.clear();
    d->view.clear();
    d->db = nullptr;
    d->open = false;
    d->current = -1;
    Q_EMIT wasReset();
    Q_EMIT currentRowChanged(-1);
    setPending(-d->pending);
}

bool RecordSet::isOpen() const
{
    return d->open;
}

db::Database* RecordSet::database() const
{
    return d->db;
}

// --- rows ---------------------------------------------------------------------

int RecordSet::rowCount() const
{
    return int(d->view.size());
}

RecordSet::Row* RecordSet::rowAt(int row) const
{
    if (!d->open)
        throw RecordSetError(QStringLiteral("记录集没有打开！"));
    if (row < 0 || row >= d->view.size())
        throw RecordSetError(QStringLiteral("没有第%1行！").arg(row + 1));
    return d->view[row];
}

RecordRow RecordSet::row(int row) const
{
    return RecordRow(this, rowAt(row));
}

int RecordSet::currentRow() const
{
    return d->current;
}

RecordRow RecordSet::current() const
{
    if (d->current < 0 || d->current >= d->view.size())
        return {};
    return RecordRow(this, d->view[d->current]);
}

void RecordSet::setCurrentRow(int row)
{
    if (row < -1 || row >= d->view.size())
        throw RecordSetError(QStringLiteral("没有第%1行！").arg(row + 1));
    if (row == d->current)
        return;
    d->current = row;
    Q_EMIT currentRowChanged(row);
}

bool RecordSet::first()
{
    if (d->view.isEmpty())
        return false;
    setCurrentRow(0);
    return true;
}

bool RecordSet::next()
{
    if (d->current < 0 || d->current + 1 >= d->view.size())
        return false;
    setCurrentRow(d->current + 1);
    return true;
}

bool RecordSet::prior()
{
    if (d->current <= 0)
        return false;
    setCurrentRow(d->current - 1);
    return true;
}

bool RecordSet::last()
{
    if (d->view.isEmpty())
        return false;
    setCurrentRow(int(d->view.size()) - 1);
    return true;
}

quint64 RecordSet::rowId(int row) const
{
    return rowAt(row)->id;
}

int RecordSet::viewIndex(const Row* row) const
{
    return int(d->view.indexOf(const_cast<Row*>(row)));
}

void RecordSet::setPending(int delta)
{
    const bool before = d->pending > 0;
    d->pending += delta;
    const bool after = d->pending > 0;
    if (before != after)
        Q_EMIT pendingChangesChanged(after);
}

template <typename Fn>
void RecordSet::callHooks(int kind, int field, Fn&& call)
{
    const QString name = field >= 0 ? d->fields[field].name.toUpper() : QString();
    const auto hooks = d->hooks; // hooks may add or remove hooks
    for (const auto& h : hooks) {
        if (h->removed || h->kind != kind || (field >= 0 && !h->matches(name)))
            continue;
        if (h->running > 0 && !h->reentrant)
            continue;
        Running running(h->running);
        if (!call(*h))
            return;
    }
}

int RecordSet::appendRow()
{
    return insertRow(-1);
}

std::optional<QString> RecordSet::rowCheckRefusal(int kind, int row)
{
    std::optional<QString> refusal;
    callHooks(kind, -1, [&](Hook& h) {
        const Verdict v = h.rowCheck(*this, row);
        if (v.accepted())
            return true;
        refusal = v.message();
        return false;
    });
    return refusal;
}

int RecordSet::insertRow(int before)
{
    if (!d->open)
        throw RecordSetError(QStringLiteral("记录集没有打开！"));
    d->lastError.clear();
    int at = (before < 0 || before > d->view.size()) ? int(d->view.size()) : before;
    if (const auto refusal = rowCheckRefusal(BeforeInsert, at)) {
        refuse(*refusal);
        return -1;
    }

    at = std::min(at, int(d->view.size()));
    auto owned = std::make_unique<Row>();
    Row* r = owned.get();
    r->values = QVariantList(d->fields.size());
    r->state = RowState::Inserted;
    r->id = d->nextRowId++;
    if (at < d->view.size()) {
        const Row* next = d->view[at];
        auto it = std::find_if(d->rows.begin(), d->rows.end(), [&](const auto& p) { return p.get() == next; });
        d->rows.insert(it, std::move(owned));
    } else {
        d->rows.push_back(std::move(owned));
    }
    Q_EMIT rowAboutToBeInserted(at);
    d->view.insert(at, r);
    if (d->current >= at)
        ++d->current; // the same row, one place down
    Q_EMIT rowInserted(at);
    setPending(+1);
    setCurrentRow(at);
    callHooks(AfterInsert, -1, [&](Hook& h) {
        h.rowHook(*this, viewIndex(r));
        return true;
    });
    return viewIndex(r);
}

bool RecordSet::deleteRow(int row)
{
    Row* r = rowAt(row);
    d->lastError.clear();
    if (const auto refusal = rowCheckRefusal(BeforeDelete, row))
        return refuse(*refusal);

    const int at = viewIndex(r);
    if (at < 0)
        return false;
    Q_EMIT rowAboutToBeRemoved(at);
    d->view.removeAt(at);
    const int oldCurrent = d->current;
    if (d->current > at)
        --d->current;
    else if (d->current == at)
        d->current = std::min(at, int(d->view.size()) - 1);
    if (r->state == RowState::Inserted) {
        std::erase_if(d->rows, [&](const auto& p) { return p.get() == r; });
        setPending(-1);
    } else {
        if (r->state == RowState::Unchanged)
            setPending(+1);
        r->state = RowState::Deleted;
    }
    Q_EMIT rowRemoved(at);
    if (oldCurrent >= at)
        Q_EMIT currentRowChanged(d->current);
    callHooks(AfterDelete, -1, [&](Hook& h) {
        h.rowHook(*this, at);
        return true;
    });
    return true;
}

// --- changing values ------------------------------------------------------------

bool RecordSet::refuse(const QString& message)
{
    if (!message.isEmpty()) {
        d->lastError = message;
        if (d->ui)
            d->ui->message(kCaption, message, MsgIcon::Warning);
    }
    return false;
}

QString RecordSet::lastError() const
{
    return d->lastError;
}

int RecordSet::requireField(const QString& field) const
{
    const int i = fieldIndex(field);
    if (i < 0)
        throw RecordSetError(QStringLiteral("没有字段[%1]！").arg(field));
    return i;
}

bool RecordSet::setValue(int row, const QString& field, const QVariant& value)
{
    rowAt(row);
    return setValue(row, requireField(field), value);
}

bool RecordSet::setValue(int row, int field, const QVariant& value)
{
    rowAt(row);
    const RecordField& f = fieldAt(field);
    d->lastError.clear();
    QVariant converted;
    const QString error = convertValue(f, value, converted, true);
    if (!error.isEmpty())
        return refuse(error);
    return store(row, field, converted);
}

bool RecordSet::setDecimal(int row, const QString& field, const Decimal& value)
{
    return setValue(row, field, QVariant::fromValue(value));
}

bool RecordSet::setText(int row, const QString& field, const QString& text)
{
    rowAt(row);
    return setText(row, requireField(field), text);
}

bool RecordSet::setText(int row, int field, const QString& text)
{
    Row* r = rowAt(row);
    const RecordField& f = fieldAt(field);
    d->lastError.clear();
    if (f.readOnly)
        return refuse(QStringLiteral("[%1]不允许修改！").arg(f.displayLabel()));
    const QString upper = f.name.toUpper();
    std::shared_ptr<Hook> hook;
    for (const auto& h : d->hooks) {
        if (!h->removed && h->kind == SetText && h->matches(upper))
            hook = h;
    }
    if (hook && hook->running == 0) {
        FieldChange change{row, field, f.name, r->values[field], QVariant(text)};
        Running running(hook->running);
        const Verdict v = hook->text(*this, change);
        return v.accepted() || refuse(v.message());
    }
    return setValue(row, field, QVariant(text));
}

bool RecordSet::store(int row, int field, const QVariant& value)
{
    Row* r = rowAt(row);
    if (sameValue(r->values[field], value))
        return true;
    FieldChange change{row, field, d->fields[field].name, r->values[field], value};
    QString refusal;
    bool refused = false;
    callHooks(BeforeChange, field, [&](Hook& h) {
        const Verdict v = h.validator(*this, change);
        if (v.accepted())
            return true;
        refused = true;
        refusal = v.message();
        return false;
    });
    if (refused)
        return refuse(refusal);

    r->values[field] = value;
    if (!d->fields[field].runtime && r->state == RowState::Unchanged) {
        r->state = RowState::Modified;
        setPending(+1);
    }
    change.row = d->view.value(row) == r ? row : viewIndex(r);
    if (change.row >= 0)
        Q_EMIT valueChanged(change.row, field);
    callHooks(AfterChange, field, [&](Hook& h) {
        h.change(*this, change);
        return true;
    });
    return true;
}

// --- hooks ------------------------------------------------------------------------

namespace {

QStringList upperNames(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << n.toUpper();
    return out;
}

} // namespace

int RecordSet::addHook(int kind, const QStringList& fields, bool reentrant, const std::function<void(Hook&)>& fill)
{
    auto h = std::make_shared<Hook>();
    h->id = d->nextHookId++;
    h->kind = kind;
    h->fields = upperNames(fields);
    h->reentrant = reentrant;
    fill(*h);
    d->hooks.push_back(h);
    return h->id;
}

int RecordSet::beforeChange(const QStringList& fields, Validator validator)
{
    return addHook(BeforeChange, fields, false, [&](Hook& h) { h.validator = std::move(validator); });
}

int RecordSet::afterChange(const QStringList& fields, ChangeHook hook, bool reentrant)
{
    return addHook(AfterChange, fields, reentrant, [&](Hook& h) { h.change = std::move(hook); });
}

int RecordSet::onSetText(const QStringList& fields, TextHook hook)
{
    return addHook(SetText, fields, false, [&](Hook& h) { h.text = std::move(hook); });
}

int RecordSet::beforeInsert(RowCheck check)
{
    return addHook(BeforeInsert, {}, false, [&](Hook& h) { h.rowCheck = std::move(check); });
}

int RecordSet::afterInsert(RowHook hook)
{
    return addHook(AfterInsert, {}, false, [&](Hook& h) { h.rowHook = std::move(hook); });
}

int RecordSet::beforeDelete(RowCheck check)
{
    return addHook(BeforeDelete, {}, false, [&](Hook& h) { h.rowCheck = std::move(check); });
}

int RecordSet::afterDelete(RowHook hook)
{
    return addHook(AfterDelete, {}, false, [&](Hook& h) { h.rowHook = std::move(hook); });
}

void RecordSet::removeHook(int id)
{
    for (auto it = d->hooks.begin(); it != d->hooks.end(); ++it) {
        if ((*it)->id == id) {
            (*it)->removed = true;
            d->hooks.erase(it);
            return;
        }
    }
}

// --- sort, filter, locate -----------------------------------------------------------

void RecordSet::rebuildView(Row* keep)
{
    d->view.clear();
    for (const auto& r : d->rows) {
        if (r->state == RowState::Deleted)
            continue;
        if (d->filter && !d->filter(RecordRow(this, r.get())))
            continue;
        d->view << r.get();
    }
    QList<QPair<int, bool>> keys;
    for (const SortKey& k : std::as_const(d->sort)) {
        const int i = fieldIndex(k.field);
        if (i >= 0)
            keys << qMakePair(i, k.ascending);
    }
    if (!keys.isEmpty()) {
        std::stable_sort(d->view.begin(), d->view.end(), [&](const Row* a, const Row* b) {
            for (const auto& k : keys) {
                const int c = compareValues(d->fields[k.first].type, a->values[k.first], b->values[k.first]);
                if (c != 0)
                    return k.second ? c < 0 : c > 0;
            }
            return false;
        });
    }
    d->current = keep ? int(d->view.indexOf(keep)) : -1;
    if (d->current < 0 && !d->view.isEmpty())
        d->current = 0;
}

void RecordSet::placeRows(const std::function<void()>& change)
{
    Row* keep = d->current >= 0 ? d->view.value(d->current) : nullptr;
    const int oldCurrent = d->current;
    Q_EMIT layoutAboutToChange();
    change();
    rebuildView(keep);
    Q_EMIT layoutChanged();
    if (d->current != oldCurrent)
        Q_EMIT currentRowChanged(d->current);
}

void RecordSet::sort(const QList<SortKey>& keys)
{
    for (const SortKey& k : keys) {
        requireField(k.field);
    }
    placeRows([&] { d->sort = keys; });
}

QList<SortKey> RecordSet::sortKeys() const
{
    return d->sort;
}

void RecordSet::setFilter(Filter filter)
{
    placeRows([&] { d->filter = std::move(filter); });
}

bool RecordSet::isFiltered() const
{
    return bool(d->filter);
}

int RecordSet::locate(const QStringList& fields, const QVariantList& values, LocateOptions options)
{
    if (fields.size() != values.size())
        throw RecordSetError(QStringLiteral("查找的字段与值的个数不符！"));
    QList<int> indexes;
    QVariantList wanted;
    for (int k = 0; k < fields.size(); ++k) {
        const int i = requireField(fields[k]);
        QVariant want;
        if (d->fields[i].type == FieldType::Text) {
            if (!isNullValue(values[k]))
                want = plainText(values[k]);
        } else if (!convertValue(d->fields[i], values[k], want, true).isEmpty()) {
            return -1; // not a value this field can hold
        }
        indexes << i;
        wanted << want;
    }
    const Qt::CaseSensitivity cs =
        options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; row < d->view.size(); ++row) {
        const Row* r = d->view[row];
        bool match = true;
        for (int k = 0; match && k < indexes.size(); ++k) {
            const QVariant& have = r->values[indexes[k]];
            const QVariant& want = wanted[k];
            if (isNullValue(want) || isNullValue(have))
                match = isNullValue(want) && isNullValue(have);
            else if (d->fields[indexes[k]].type == FieldType::Text)
                match = options.testFlag(LocateOption::PartialKey) ? have.toString().startsWith(want.toString(), cs)
                                                                   : have.toString().compare(want.toString(), cs) == 0;
            else
                match = sameValue(have, want);
        }
        if (match) {
            setCurrentRow(row);
            return row;
        }
    }
    return -1;
}

// --- pending changes and saving -----------------------------------------------------------

bool RecordSet::hasPendingChanges() const
{
    return d->open && d->pending > 0;
}

void RecordSet::writeChanges()
{
    if (!d->open || d->pending == 0)
        return;
    if (!d->db)
        throw RecordSetError(QStringLiteral("记录集没有数据库连接！"));
    if (d->updateTable.isEmpty())
        throw RecordSetError(QStringLiteral("没有指定要保存的表！"));
    const QString table = db::Dialect::checkedIdentifier(d->updateTable);
    const auto storedField = [&](const QString& name) {
        const int i = fieldIndex(name);
        if (i < 0 || !isStored(i))
            throw RecordSetError(QStringLiteral("[%1]不是表[%2]中的列！").arg(name, table));
        return i;
    };
    QList<int> keys;
    for (const QString& k : std::as_const(d->keyFields))
        keys << storedField(k);
    if (keys.isEmpty())
        throw RecordSetError(QStringLiteral("表[%1]没有指定关键字段！").arg(table));
    QList<int> finders = keys;
    for (const QString& g : std::as_const(d->guardFields))
        finders << storedField(g);

    const auto where = [&](const Row& r) {
        for (int i : keys) {
            if (isNullValue(r.original[i]))
                throw RecordSetError(
                    QStringLiteral("表[%1]中的新记录须重新读取后才能再修改或删除！").arg(table));
        }
        db::Values w;
        for (int i : finders)
            w << qMakePair(d->fields[i].sourceColumn, r.original[i]);
        return w;
    };
    const auto expectOne = [&](int hits, const Row& r) {
        if (hits == 1)
            return;
        QStringList key;
        for (int i : keys)
            key << plainText(r.original[i]);
        const QString text = hits == 0 ? QStringLiteral("表[%1]中关键字为[%2]的记录已被他人修改或删除！")
                                       : QStringLiteral("表[%1]中关键字为[%2]的记录不止一条！");
        throw db::DbError(text.arg(table, key.join(u',')));
    };

    db::Database& db = *d->db;
    db::Transaction tx(db);
    for (const auto& r : d->rows) {
        if (r->state == RowState::Deleted)
            expectOne(db.deleteRows(table, where(*r)), *r);
    }
    for (const auto& r : d->rows) {
        if (r->state != RowState::Modified)
            continue;
        db::Values set;
        for (int i = 0; i < d->fields.size(); ++i) {
            if (isStored(i) && !sameValue(r->values[i], r->original[i]))
                set << qMakePair(d->fields[i].sourceColumn, r->values[i]);
        }
        if (!set.isEmpty())
            expectOne(db.updateRows(table, set, where(*r)), *r);
    }
    for (const auto& r : d->rows) {
        if (r->state != RowState::Inserted)
            continue;
        // NULL columns are left to the table's defaults, except the guards:
        // the row must hold what the next update of it will look for.
        db::Values values;
        for (int i = 0; i < d->fields.size(); ++i) {
            if (isStored(i) && (!isNullValue(r->values[i]) || finders.contains(i)))
                values << qMakePair(d->fields[i].sourceColumn, r->values[i]);
        }
        if (values.isEmpty())
            db.exec(QStringLiteral("insert into %1 default values").arg(table));
        else
            db.insertRow(table, values);
    }
    tx.commit();
}

void RecordSet::acceptChanges()
{
    std::erase_if(d->rows, [](const auto& r) { return r->state == RowState::Deleted; });
    for (const auto& r : d->rows) {
        r->original = r->values;
        r->state = RowState::Unchanged;
    }
    setPending(-d->pending);
}

void RecordSet::rejectChanges()
{
    if (!d->open || d->pending == 0)
        return;
    Row* keep = d->current >= 0 ? d->view.value(d->current) : nullptr;
    if (keep && keep->state == RowState::Inserted)
        keep = nullptr;
    const int oldCurrent = d->current;
    Q_EMIT layoutAboutToChange();
    std::erase_if(d->rows, [](const auto& r) { return r->state == RowState::Inserted; });
    for (const auto& r : d->rows) {
        if (r->state == RowState::Modified) {
            for (int i = 0; i < d->fields.size(); ++i) {
                if (!d->fields[i].runtime)
                    r->values[i] = r->original[i];
            }
        }
        r->state = RowState::Unchanged;
    }
    rebuildView(keep);
    Q_EMIT layoutChanged();
    if (d->current != oldCurrent || !keep)
        Q_EMIT currentRowChanged(d->current);
    setPending(-d->pending);
}

bool RecordSet::save(bool quiet)
{
    if (d->db && d->db->transactionDepth() > 0)
        throw RecordSetError(QStringLiteral("事务中不能调用save()，请用writeChanges()和acceptChanges()！"));
    d->lastError.clear();
    QString error;
    try {
        writeChanges();
    } catch (const db::DbError& e) {
        error = e.message();
    } catch (const RecordSetError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        d->lastError = error;
        if (d->ui)
            d->ui->message(QStringLiteral("提示："), QStringLiteral("保存失败！原因：") + error, MsgIcon::Warning);
        return false;
    }
    acceptChanges();
    if (!quiet && d->ui)
        d->ui->message(QStringLiteral("提示："), QStringLiteral("保存成功！"), MsgIcon::Information);
    return true;
}

// --- RecordRow ----------------------------------------------------------------------------

int RecordRow::index(const QString& field) const
{
    if (!m_row)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    const int i = m_set->fieldIndex(field);
    if (i < 0)
        throw RecordSetError(QStringLiteral("没有字段[%1]！").arg(field));
    return i;
}

RowState RecordRow::state() const
{
    if (!m_row)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    return m_row->state;
}

QVariant RecordRow::value(const QString& field) const
{
    return m_row->values[index(field)];
}

QVariant RecordRow::value(int field) const
{
    if (!m_row)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    m_set->fieldAt(field);
    return m_row->values[field];
}

QVariant RecordRow::originalValue(const QString& field) const
{
    return m_row->original.value(index(field));
}

bool RecordRow::isNull(const QString& field) const
{
    return isNullValue(value(field));
}

QString RecordRow::text(const QString& field) const
{
    const int i = index(field);
    const QVariant& v = m_row->values[i];
    if (isNullValue(v))
        return {};
    const RecordField& f = m_set->fieldAt(i);
    switch (f.type) {
    case FieldType::Decimal: {
        const Decimal d = v.value<Decimal>();
        return f.scale >= 0 ? d.toString(f.scale) : d.toString();
    }
    case FieldType::Integer:
        return QString::number(v.toLongLong());
    case FieldType::Binary:
        return {};
    default:
        return plainText(v);
    }
}

Decimal RecordRow::decimal(const QString& field) const
{
    const QVariant v = value(field);
    if (isNullValue(v))
        return {};
    if (holdsDecimal(v))
        return v.value<Decimal>();
    return Decimal::fromVariant(v);
}

qint64 RecordRow::integer(const QString& field) const
{
    const QVariant v = value(field);
    if (isNullValue(v))
        return 0;
    if (v.metaType().id() == QMetaType::LongLong)
        return v.toLongLong();
    return decimal(field).toInt64();
}

QDateTime RecordRow::dateTime(const QString& field) const
{
    const QVariant v = value(field);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    return db::parseStoredDateTime(v);
}

bool RecordRow::flag(const QString& field) const
{
    return value(field).toString() == QLatin1String("T");
}

QByteArray RecordRow::bytes(const QString& field) const
{
    return value(field).toByteArray();
}

QString RecordRow::displayText(int field) const
{
    return formatFieldValue(m_set->fieldAt(field), value(field));
}

} // namespace lc
