/*
 * Keeps the rows of a query in memory as typed 16-byte cells and lets them be read, edited,
 * sorted, filtered and written back to one table. open() derives the fields from the result's
 * columns and the definitions, then builds the view, the visible rows that row numbers refer to.
 * An edit is converted, put to the before-change hooks, stored, signalled, then told to the
 * after-change hooks. The first change copies the row's old cells, by which writeChanges() later
 * finds the record; acceptChanges() must follow it to make the present values the originals. View,
 * current row and pending count change together.
 */
#include "core/RecordSet.h"
#include "core/db/DbError.h"

#include "core/schema/ColumnFit.h"

#include "core/Interaction.h"
#include "core/db/PgNative.h"
#include "core/db/SchemaLookups.h"
#include "core/db/Transaction.h"

#include <QHash>
#include <QScopedValueRollback>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace lc {

namespace {

// Kept as an int in Hook::kind. All kinds but SetText are run by callHooks; a SetText hook is
// picked by setText itself, which calls just one.
enum HookKind { BeforeChange, AfterChange, SetText, BeforeInsert, AfterInsert, BeforeDelete, AfterDelete };


// An invalid QVariant and a typed null both count as NULL throughout, so callers need not care
// which of the two a driver or a caller hands over.
bool isNullField(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

bool holdsDecimal(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<Decimal>();
}

// The one way a value becomes text outside a display format: text fields, refusal messages and the
// key list of a failed save all take it, so a date-time reads in its stored form in each of them.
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
    // The type names are compared as they come, in lower case and mostly whole; the tests run from
    // the most specific to the fallback. Flag is never the answer here, so a flag column of a
    // table needs a definition that says so.
    const QString& t = c.typeName;
    // A column that declares a scale is a decimal whatever its type is called, which is why the
    // scale is asked before any name.
    if (c.scale >= 0 || t == QLatin1String("numeric") || t == QLatin1String("decimal") || t == QLatin1String("real")
        || t == QLatin1String("float") || t.startsWith(QLatin1String("double")))
        return FieldType::Decimal;
    static const QStringList integers = {QStringLiteral("integer"), QStringLiteral("int"), QStringLiteral("smallint"),
                                         QStringLiteral("bigint"), QStringLiteral("tinyint"), QStringLiteral("int2"),
                                         QStringLiteral("int4"), QStringLiteral("int8")};
    if (integers.contains(t))
        return FieldType::Integer;
    // A prefix test for timestamp takes in longer spellings such as "timestamp without time zone".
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
    // Used for columns that belong to no known table, where the type comes from the driver alone.
    // Unlike typeOfColumn it can answer Flag, for a result of type bool.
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
    // The stored form is tried first, then the looser formats in order, and the first that reads
    // the whole text wins. A text such as "2024/3/5 8:05" fails the formats with seconds and is
    // taken by "yyyy/M/d H:m"; a date alone gives midnight.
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
    // Cuts the milliseconds off without rounding: 10:15:30.750 becomes 10:15:30. Date-times given
    // by a caller and those read from the database thus compare equal when they agree to the
    // second.
    const QTime t = dt.time();
    if (t.msec() != 0)
        dt.setTime(QTime(t.hour(), t.minute(), t.second()));
    return dt;
}

// A number beyond the digits its field's column holds: the refusal
// ("[金额]的值[...]超出允许范围！"), empty when it fits.
QString precisionRefusal(const RecordField& f, const Decimal& d)
{
    // A precision of zero or less means that no limit is known, and then any number passes here.
    if (f.precision <= 0)
        return {};
    const QString misfit = schema::numberMisfit(f.precision, f.scale, d);
    return misfit.isEmpty() ? QString() : schema::fieldRefusal(f.displayLabel(), misfit);
}

// Converts `in` to the field's type; returns the refusal text, empty when
// the value is fine. `entry` marks a value being entered (width checked, flags
// validated) rather than one read from the database.
QString convertValue(const RecordField& f, const QVariant& in, QVariant& out, bool entry)
{
    // Set to NULL before anything else, so that a plain "return {}" below means "accepted, as
    // NULL". On a refusal the content of `out` is not to be used.
    out = QVariant();
    if (isNullField(in))
        return {};
    const int t = in.metaType().id();
    const bool isText = t == QMetaType::QString;
    // A number bound for a number field is written out only when refused.
    const bool number = !isText && (f.type == FieldType::Integer || f.type == FieldType::Decimal);
    // Written once here because most branches need the text. Numbers for number fields skip it,
    // since a long list would otherwise pay for a text that is wanted only in a refusal.
    const QString shown = number ? QString() : plainText(in);
    const auto refusal = [&](const QString& what) {
        return QStringLiteral("[%1]的值[%2]%3").arg(f.displayLabel(), number ? plainText(in) : shown, what);
    };
    switch (f.type) {
    case FieldType::Auto:
    case FieldType::Text: {
        // The width counts UTF-16 units and a negative width means no limit. With a width of 3,
        // "abc" passes and "abcd" is refused. Text read from the database is not measured, so an
        // overlong stored value can still be shown.
        if (entry && f.width >= 0 && shown.size() > f.width)
            return QStringLiteral("[%1]最多只能输入%2个字符！").arg(f.displayLabel()).arg(f.width);
        out = shown;
        return {};
    }
    case FieldType::Integer:
    case FieldType::Decimal: {
        // A blank text is no number but not an error either: clearing an input field gives NULL.
        if (isText && shown.trimmed().isEmpty())
            return {};
        const bool integer = f.type == FieldType::Integer;
        const QString notNumber = integer ? QStringLiteral("不是合法的整数！") : QStringLiteral("不是合法的数字！");
        // Refused before the decimal conversion has a say, so that true or false cannot slip into
        // a number field as a number.
        if (t == QMetaType::Bool)
            return refusal(notNumber);
        try {
            Decimal d = Decimal::fromVariant(isText ? QVariant(shown.trimmed()) : in);
            if (integer) {
                // A whole number may come with decimals as long as they are zeros: 5.00 is taken
                // as 5, while 5.5 is refused and not rounded.
                if (d.normalized().scale() != 0)
                    return refusal(notNumber);
                out = d.toInt64();
            } else {
                // The digits are checked on the value as entered, before the rounding on the way
                // out. A value read from the database is rounded to the scale without this check.
                if (entry)
                    if (const QString refused = precisionRefusal(f, d); !refused.isEmpty())
                        return refused;
                out = QVariant::fromValue(f.scale >= 0 ? d.rounded(f.scale) : d);
            }
            return {};
        } catch (const DecimalOverflow&) {
            // Overflow is caught apart from the other decimal errors, and before them, to get a
            // wording of its own: the text was a number, just too large a one.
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
        // A date without a time is held as the start of that day, since the field has one
        // representation only, a QDateTime.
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
        // Flags are held as the texts "T" and "F", not as a bool, so a bool is translated both on
        // entry and when a driver delivers one.
        if (t == QMetaType::Bool) {
            out = in.toBool() ? QStringLiteral("T") : QStringLiteral("F");
            return {};
        }
        if (!entry) { // what the table holds, as it is
            out = shown;
            return {};
        }
        // An entered flag may be in lower case or have blanks around it: " t " is stored as "T". A
        // blank one is NULL.
        const QString s = shown.trimmed().toUpper();
        if (s.isEmpty())
            return {};
        if (s != QLatin1String("T") && s != QLatin1String("F"))
            return refusal(QStringLiteral("只能是T或F！"));
        out = s;
        return {};
    }
    // No text or number is turned into bytes here; anything but a byte array is refused, also when
    // it comes from the database.
    case FieldType::Binary:
        if (t != QMetaType::QByteArray)
            return QStringLiteral("[%1]只能保存二进制数据！").arg(f.displayLabel());
        out = in;
        return {};
    }
    return {};
}

// NULL equals NULL and nothing else. Decimals are compared as numbers, so 1.5 and 1.50 are the
// same; other values follow QVariant's own comparison. locate() relies on both values having been
// converted to the same field type.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = isNullField(a);
    const bool bn = isNullField(b);
    if (an || bn)
        return an == bn;
    if (holdsDecimal(a) && holdsDecimal(b))
        return a.value<Decimal>() == b.value<Decimal>();
    return a == b;
}

int compareValues(FieldType type, const QVariant& a, const QVariant& b)
{
    const bool an = isNullField(a);
    const bool bn = isNullField(b);
    // NULL sorts before every value. rebuildView turns the result round for a descending key,
    // which puts NULLs last there.
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case FieldType::Decimal:
        return Decimal::compare(a.value<Decimal>(), b.value<Decimal>());
    case FieldType::Integer: {
        const qint64 x = a.toLongLong();
        const qint64 y = b.toLongLong();
        // Gives -1, 0 or 1 without subtracting, because a difference of two 64-bit numbers may
        // overflow: for 3 and 7 it is 0 - 1 = -1.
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
    // Counts the '0' and '#' signs after the last point and passes over other characters:
    // "#,##0.00" gives 2, "0.0#%" gives 2, and "0", having no point, gives 0. The result is capped
    // at what Decimal can show.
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
    // No column stands behind a runtime field, so there is nowhere to learn its type from, and
    // Auto has to be settled here.
    if (f.type == FieldType::Auto)
        f.type = FieldType::Text;
    f.runtime = true;
    // Without a source table and column isStored() answers false, which keeps the field out of
    // every insert and update.
    f.sourceTable.clear();
    f.sourceColumn.clear();
    return f;
}

void copyDisplayAttributes(const RecordField& from, RecordField& to)
{
    // Type, width, scale and precision are left out on purpose of this list: the cells of an open
    // set were converted by them and would no longer match.
    to.label = from.label;
    to.visible = from.visible;
    to.readOnly = from.readOnly;
    to.tag = from.tag;
    to.displayFormat = from.displayFormat;
    to.displayWidth = from.displayWidth;
}

} // namespace

// Turns a value into what a grid or report shows. It accepts values that are not yet of the
// field's type, as far as the conversions below take them; NULL and binary give an empty text.
QString formatFieldValue(const RecordField& field, const QVariant& value)
{
    if (isNullField(value))
        return {};
    switch (field.type) {
    case FieldType::Decimal: {
        const Decimal d = holdsDecimal(value) ? value.value<Decimal>() : Decimal::fromVariant(value);
        // For decimals the format only says how many places to show; its other signs, such as a
        // thousands separator, have no effect. Without a format the field's scale decides, and
        // with a negative scale the number is written as it is.
        const int places = field.displayFormat.isEmpty() ? field.scale : placesOfFormat(field.displayFormat);
        return places >= 0 ? d.toString(places) : d.toString();
    }
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!field.displayFormat.isEmpty())
            return dt.toString(field.displayFormat);
        // A time of exactly midnight is taken to mean that only a date was stored, so the zeros
        // are not shown. A display format overrides this.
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

namespace {

// One value of a row in 16 bytes. NULL, integers, decimals whose mantissa
// fits 64 bits, date-times, Latin-1 texts of up to 14 characters (codes,
// barcodes, initials, flags) and other texts of up to 7 UTF-16 units
// (units, places, short names) are held inline; anything else (longer
// texts, larger decimals, binary) in a box of its own. A long list
// costs a fraction of what a QVariant per value did, whose decimals were
// each a heap block.
class Cell {
public:
    // Null has to be the first value, since a zeroed cell must read as NULL. Stamp and Boxed are
    // the kinds that own something to be destroyed; the others are plain bytes and may be copied
    // as such.
    enum Kind : quint8 { Null, Int, Dec, Short, Stamp, Boxed, Wide };
    // The 16 bytes less the kind byte and the length byte leave 14 Latin-1 characters, or half as
    // many UTF-16 units.
    static constexpr int ShortLength = 14;
    static constexpr int WideLength = ShortLength / 2;

    // Every constructor but this one starts from it, so the helpers below may write into a cell
    // without releasing an earlier value.
    Cell() noexcept { std::memset(m_raw, 0, sizeof m_raw); }
    explicit Cell(const QVariant& v) : Cell() { assign(v); }
    Cell(const Cell& o) : Cell() { copyFrom(o); }
    Cell(Cell&& o) noexcept
    {
        std::memcpy(m_raw, o.m_raw, sizeof m_raw); // Qt values are relocatable
        // The bytes now belong to this cell. Were the source not marked NULL, both destructors
        // would release the same box or date-time.
        o.m_raw[0] = Null;
    }
    Cell& operator=(const Cell& o)
    {
        // The copy is made in full before this cell changes, so a failed allocation leaves the old
        // value in place; after the swap the old value goes with `copy`.
        if (this != &o) {
            Cell copy(o);
            swap(copy);
        }
        return *this;
    }
    Cell& operator=(Cell&& o) noexcept
    {
        // The old value leaves with `moved`, and the source ends as NULL. Assigning a cell to
        // itself also works: the value travels into `moved` and is swapped back.
        Cell moved(std::move(o));
        swap(moved);
        return *this;
    }
    ~Cell() { clear(); }

    void swap(Cell& o) noexcept
    {
        // Exchanges ownership together with the bytes, so nothing is allocated or released.
        // store() uses it to keep the old value for the after-change hooks.
        unsigned char tmp[sizeof m_raw];
        std::memcpy(tmp, m_raw, sizeof m_raw);
        std::memcpy(m_raw, o.m_raw, sizeof m_raw);
        std::memcpy(o.m_raw, tmp, sizeof m_raw);
    }

    static Cell ofText(const QString& t)
    {
        Cell c;
        c.assignText(t);
        return c;
    }
    // A QVariant holding a QString: boxed as it is when not short.
    static Cell ofTextVariant(const QVariant& v)
    {
        // The caller must know that `v` holds a QString, because its data is read without asking.
        // A long text is boxed as the same QVariant, which shares the characters where making a
        // new string would copy them.
        Cell c;
        if (!c.assignShort(*static_cast<const QString*>(v.constData())))
            c.box(v);
        return c;
    }
    // A text as UTF-8 (a result's own text): a short ASCII text goes inline
    // without a QString made first; any other as ofText.
    static Cell ofUtf8(const char* p, qsizetype n)
    {
        Cell c;
        if (!c.assignAscii(QByteArrayView(p, n)))
            c.assignText(QString::fromUtf8(p, n));
        return c;
    }
    static Cell ofDecimal(const Decimal& d)
    {
        Cell c;
        c.assignDecimal(d);
        return c;
    }
    static Cell ofInteger(qint64 i)
    {
        Cell c;
        c.m_raw[0] = Int;
        c.setPayload(i);
        return c;
    }

    // An ASCII text short enough to be held inline; false for any other.
    bool assignAscii(QByteArrayView s)
    {
        // Length and characters are checked before the cell is touched, so after false it still
        // holds its old value and the caller may try another way, as readSqliteCell does.
        const qsizetype n = s.size();
        if (n > ShortLength)
            return false;
        for (qsizetype i = 0; i < n; ++i)
            if (static_cast<unsigned char>(s[i]) >= 0x80)
                return false;
        clear();
        // An empty text has no bytes to copy and its pointer may be null. It becomes a Short cell
        // of length 0, which is a text and not NULL.
        if (n > 0)
            std::memcpy(m_raw + 2, s.data(), size_t(n));
        m_raw[0] = Short;
        m_raw[1] = quint8(n);
        return true;
    }
    // In place of the value held, without a cell made and moved in.
    void setNull() { clear(); }
    void setInteger(qint64 i)
    {
        // The old value must go first: its box pointer or date-time lies in the same bytes 8 to 15
        // that the number is about to fill.
        clear();
        m_raw[0] = Int;
        setPayload(i);
    }
    void setDecimal(const Decimal& d)
    {
        clear();
        assignDecimal(d);
    }
    // A text of `n` UTF-16 units held inline when it is short enough (as
    // Latin-1 when every unit is one, else as it is); false, and the cell
    // unchanged, for a longer one.
    bool assignUnits(const char16_t* p, qsizetype n)
    {
        if (n > ShortLength)
            return false;
        qsizetype latin1 = 0;
        // Looks for the first unit that is not Latin-1. "kg千克" stops at 2 of 4 units and is held
        // as Wide in 8 bytes; ten Latin letters followed by one Chinese character make 11 units,
        // more than the 7 that fit, and are turned down.
        while (latin1 < n && p[latin1] <= 0xff)
            ++latin1;
        if (latin1 < n && n > WideLength)
            return false;
        clear();
        // Latin-1 is preferred even where the wide form would fit. Equal short texts therefore
        // have the same kind and the same bytes, which the byte comparisons further down count on.
        if (latin1 == n) {
            for (qsizetype i = 0; i < n; ++i)
                m_raw[2 + i] = static_cast<unsigned char>(p[i]);
            m_raw[0] = Short;
        } else {
            std::memcpy(m_raw + 2, p, size_t(n) * sizeof(char16_t));
            m_raw[0] = Wide;
        }
        // The length is in characters for both forms; for Wide the bytes used are twice that.
        m_raw[1] = quint8(n);
        return true;
    }
    Kind kind() const { return Kind(m_raw[0]); }
    bool isNull() const { return kind() == Null; }

    QVariant toVariant() const
    {
        // An integer comes out as a 64-bit QVariant, the very type assign() holds inline, so a
        // value can go out and back in without changing its kind.
        switch (kind()) {
        case Int: return QVariant::fromValue(integer());
        case Dec: return QVariant::fromValue(decimal());
        case Short: return QVariant(shortText());
        case Wide: return QVariant(wideText());
        case Stamp: return QVariant(*stamp());
        case Boxed: return *boxed();
        default: return {};
        }
    }
    qint64 integer() const
    {
        qint64 i;
        std::memcpy(&i, m_raw + 8, sizeof i);
        return i;
    }
    // The value of a Dec cell or a boxed decimal.
    Decimal decimal() const
    {
        // A decimal is its mantissa and its scale: 1250 with scale 2 reads as 12.50. The other
        // branch serves decimals too large to be held inline.
        if (kind() == Dec)
            return Decimal::fromUnscaled(Int128(integer()), m_raw[1]);
        const QVariant v = toVariant();
        return holdsDecimal(v) ? v.value<Decimal>() : Decimal::fromVariant(v);
    }
    // The value viewed in place (see RecordRow::cell).
    Q_ALWAYS_INLINE db::CellValue view() const
    {
        // A Latin-1 text, a date-time and a boxed value are handed on by where they lie in the
        // cell, so the view must not be used after the cell is changed, moved or destroyed.
        switch (kind()) {
        case Null: return {};
        case Int: return db::CellValue::ofInteger(integer());
        case Dec: return db::CellValue::ofDecimal(Decimal::fromUnscaled(Int128(integer()), m_raw[1])); // as decimal()
        case Short: return db::CellValue::ofLatin1(QLatin1StringView(reinterpret_cast<const char*>(m_raw + 2), m_raw[1]));
        case Wide: {
            // The units are copied out of the byte array to get them as real char16_t; the array
            // is gone on return, so the view has to keep its own copy.
            char16_t chars[WideLength];
            std::memcpy(chars, m_raw + 2, size_t(m_raw[1]) * sizeof(char16_t));
            return db::CellValue::ofShortText(chars, m_raw[1]);
        }
        case Stamp: return db::CellValue::ofDateTime(stamp());
        case Boxed:
            if (boxed()->metaType().id() == QMetaType::QString)
                return db::CellValue::ofText(*static_cast<const QString*>(boxed()->constData()));
            return db::CellValue::ofVariant(boxed());
        }
        return {};
    }
    // Whether the cell holds what `o` holds by its bytes: the same kind
    // with the same inline value, or the same box (a cell not alike may
    // still hold an equal value). Inline: a statement's rows ask it of
    // every cell.
    bool heldAlike(const Cell& o) const
    {
        quint64 a[2], b[2];
        std::memcpy(a, m_raw, sizeof a);
        std::memcpy(b, o.m_raw, sizeof b);
        // The cheap answer for the usual case of rows that hardly differ: all 16 bytes alike. Only
        // when this fails is it asked which bytes matter.
        if (a[0] == b[0] && a[1] == b[1])
            return true;
        if (m_raw[0] != o.m_raw[0])
            return false;
        // The same kind: only the bytes it reads count (the rest may be
        // left from an earlier value).
        switch (kind()) {
        case Null:
            return true;
        case Short:
        case Wide: {
            if (m_raw[1] != o.m_raw[1])
                return false;
            // A Latin-1 text of 10 characters uses 2 + 10 = 12 bytes: the first word is compared
            // whole and the second by mask(4), its four low-order bytes. The low-order bytes are
            // the first in memory on a little-endian machine, which the masks count on.
            const int used = 2 + m_raw[1] * (kind() == Wide ? 2 : 1); // at most 16
            const auto mask = [](int bytes) { return bytes >= 8 ? ~quint64(0) : (quint64(1) << (bytes * 8)) - 1; };
            return ((a[0] ^ b[0]) & mask(used)) == 0 && (used <= 8 || ((a[1] ^ b[1]) & mask(used - 8)) == 0);
        }
        case Dec:
            return m_raw[1] == o.m_raw[1] && a[1] == b[1];
        // Copies of a boxed cell have boxes of their own, so equal long texts in two rows are
        // reported as not alike. That costs a needless write but never hides a change.
        default: // Int, Stamp, Boxed: their payload or box
            return a[1] == b[1];
        }
    }
    // Valid for a Stamp cell only. The date-time was created inside the byte array, hence the
    // launder before it is read through a pointer of its type.
    const QDateTime* stamp() const { return std::launder(reinterpret_cast<const QDateTime*>(m_raw + 8)); }
    // A text cell's characters without a copy on the heap: a short text is
    // widened into `buffer`; nothing for a cell that holds no text.
    std::optional<QStringView> textView(char16_t (&buffer)[ShortLength]) const
    {
        // The view points into `buffer` for an inline text and into the box for a long one, so
        // both the buffer and the unchanged cell must outlast it.
        if (kind() == Short) {
            for (int i = 0; i < m_raw[1]; ++i)
                buffer[i] = char16_t(m_raw[2 + i]);
            return QStringView(buffer, m_raw[1]);
        }
        if (kind() == Wide) {
            std::memcpy(buffer, m_raw + 2, size_t(m_raw[1]) * sizeof(char16_t));
            return QStringView(buffer, m_raw[1]);
        }
        if (kind() == Boxed && boxed()->metaType().id() == QMetaType::QString)
            return QStringView(*static_cast<const QString*>(boxed()->constData()));
        return std::nullopt;
    }
    // Two short texts of digits only (codes) in the locale's order without
    // the collator: every collation orders such texts digit by digit, a
    // prefix first, which is the order of their bytes. Nothing when either
    // is no such text.
    std::optional<int> compareDigits(const Cell& o) const
    {
        if (kind() != Short || o.kind() != Short || !digitsOnly() || !o.digitsOnly())
            return std::nullopt;
        // Only the shared length is compared, then the shorter text comes first: "12" before
        // "123". It is no numeric order: "9" comes after "10", as the collator has it for texts.
        const int n = m_raw[1], m = o.m_raw[1];
        const int c = std::memcmp(m_raw + 2, o.m_raw + 2, size_t(std::min(n, m)));
        return c != 0 ? (c < 0 ? -1 : 1) : (n > m) - (n < m);
    }
    // A text cell's text (what a QVariant makes of any other value).
    QString text() const
    {
        return kind() == Short ? shortText() : kind() == Wide ? wideText() : toVariant().toString();
    }
    // Whether the cell reads as no text (NULL or ""), without making a
    // string for an inline one.
    bool readsEmpty() const
    {
        switch (kind()) {
        case Null: return true;
        case Short:
        case Wide: return m_raw[1] == 0;
        case Boxed: return plainText(toVariant()).isEmpty();
        default: return false;
        }
    }

    bool sameAs(const Cell& o) const
    {
        // Equality by value, where heldAlike goes by bytes: store() uses this one to find out
        // whether an edit changes anything, and writeChanges() to pick the columns to update.
        const Kind k = kind();
        if (k == Null || o.kind() == Null)
            return k == o.kind();
        if (k == o.kind()) {
            switch (k) {
            case Int: return integer() == o.integer();
            case Short: return m_raw[1] == o.m_raw[1] && std::memcmp(m_raw + 2, o.m_raw + 2, m_raw[1]) == 0;
            case Wide:
                return m_raw[1] == o.m_raw[1]
                       && std::memcmp(m_raw + 2, o.m_raw + 2, size_t(m_raw[1]) * sizeof(char16_t)) == 0;
            case Stamp: return *stamp() == *o.stamp();
            case Dec:
                // With equal scales the mantissas decide. Otherwise the numbers are compared, so
                // that 1.5 with scale 1 and 1.50 with scale 2 are the same and an edit between
                // them is no change.
                return m_raw[1] == o.m_raw[1] ? integer() == o.integer() : decimal() == o.decimal();
            default: break;
            }
        }
        // Reached by two boxes or by cells of different kinds, for instance a boxed decimal and an
        // inline one.
        const QVariant a = toVariant();
        const QVariant b = o.toVariant();
        if (holdsDecimal(a) && holdsDecimal(b))
            return a.value<Decimal>() == b.value<Decimal>();
        return a == b;
    }

private:
    static bool holdsDecimal(const QVariant& v) { return v.metaType() == QMetaType::fromType<Decimal>(); }
    bool digitsOnly() const
    {
        for (int i = 0; i < m_raw[1]; ++i)
            if (m_raw[2 + i] < '0' || m_raw[2 + i] > '9')
                return false;
        return true;
    }
    const QVariant* boxed() const
    {
        void* p;
        std::memcpy(&p, m_raw + 8, sizeof p);
        return static_cast<const QVariant*>(p);
    }
    void setPayload(qint64 i) { std::memcpy(m_raw + 8, &i, sizeof i); }
    // Does not release what the cell held: call it on a new or cleared cell. The box belongs to
    // this cell alone and is deleted by clear().
    void box(const QVariant& v)
    {
        m_raw[0] = Boxed;
        void* p = new QVariant(v);
        std::memcpy(m_raw + 8, &p, sizeof p);
    }

    void assign(const QVariant& v)
    {
        // The cell is already NULL, as assign() is only called by the constructor on a zeroed
        // cell.
        if (!v.isValid() || v.isNull())
            return;
        const int t = v.metaType().id();
        // Only a 64-bit integer is held inline; convertValue and readCell deliver whole numbers in
        // that type. A QVariant with a plain int would be boxed and keep its own type.
        if (t == QMetaType::LongLong) {
            m_raw[0] = Int;
            setPayload(v.toLongLong());
            return;
        }
        if (holdsDecimal(v)) {
            // When the mantissa is too large for 64 bits nothing has been written yet, and the
            // value goes on to the box at the end.
            if (assignInline(v.value<Decimal>()))
                return;
        } else if (t == QMetaType::QString) {
            assignText(v.toString());
            return;
        } else if (t == QMetaType::QDateTime) {
            static_assert(sizeof(QDateTime) <= 8 && alignof(QDateTime) <= 8, "a date-time fits a cell");
            m_raw[0] = Stamp;
            new (m_raw + 8) QDateTime(v.toDateTime());
            return;
        }
        box(v);
    }
    bool assignInline(const Decimal& d)
    {
        const Int128 m = d.mantissa();
        // The limit is on the digits, not on the size of the number. With a scale of 4 the largest
        // inline value is about 922 trillion, 9223372036854775807 divided by 10000; anything
        // beyond gets a box.
        if (m < Int128(std::numeric_limits<qint64>::min()) || m > Int128(std::numeric_limits<qint64>::max()))
            return false;
        m_raw[0] = Dec;
        m_raw[1] = quint8(d.scale());
        setPayload(qint64(m));
        return true;
    }
    void assignDecimal(const Decimal& d)
    {
        if (!assignInline(d))
            box(QVariant::fromValue(d));
    }
    bool assignShort(const QString& s)
    {
        return assignUnits(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
    }
    void assignText(const QString& s)
    {
        if (!assignShort(s))
            box(QVariant(s));
    }
    void copyFrom(const Cell& o)
    {
        // A box is copied with its content and a date-time through its own constructor, because
        // copying their bytes would leave two owners of one object. The target must be a new cell.
        if (o.kind() == Boxed)
            box(*o.boxed());
        else if (o.kind() == Stamp) {
            m_raw[0] = Stamp;
            new (m_raw + 8) QDateTime(*o.stamp());
        } else
            std::memcpy(m_raw, o.m_raw, sizeof m_raw);
    }
    void clear()
    {
        // The kind byte tells what has to be destroyed, so it must still be the old one here.
        // Afterwards only that byte is reset; the rest stays as it was, which is why heldAlike
        // masks unused bytes.
        if (kind() == Boxed)
            delete boxed();
        else if (kind() == Stamp)
            std::launder(reinterpret_cast<QDateTime*>(m_raw + 8))->~QDateTime();
        m_raw[0] = Null;
    }
    QString shortText() const { return QString::fromLatin1(reinterpret_cast<const char*>(m_raw + 2), m_raw[1]); }
    QString wideText() const
    {
        char16_t chars[WideLength];
        std::memcpy(chars, m_raw + 2, size_t(m_raw[1]) * sizeof(char16_t));
        return QString(reinterpret_cast<const QChar*>(chars), m_raw[1]);
    }

    // [0] the kind, [1] a decimal's scale or a short text's length, [2..15]
    // a short text's Latin-1 characters, [8..15] the integer, mantissa,
    // date-time or box.
    alignas(8) unsigned char m_raw[16];
};
static_assert(sizeof(Cell) == 16, "a cell is 16 bytes");
static_assert(Cell::WideLength <= db::CellValue::ShortTextLength, "a wide text is viewed in a copy");

// The same order as compareValues, with the common cases answered from the cells in place, since a
// sort asks this for each pair it compares. Any shortcut added here has to agree with
// compareValues, or the sort would work with two orders.
int compareCells(FieldType type, const Cell& a, const Cell& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.kind() == b.kind()) {
        if (a.kind() == Cell::Int) {
            const qint64 x = a.integer();
            const qint64 y = b.integer();
            return (x > y) - (x < y);
        }
        if (a.kind() == Cell::Dec)
            return Decimal::compare(a.decimal(), b.decimal());
        if (a.kind() == Cell::Stamp)
            return *a.stamp() < *b.stamp() ? -1 : (*b.stamp() < *a.stamp() ? 1 : 0);
    }
    // Texts in the locale's order, as compareValues orders them, read in place.
    if (type == FieldType::Text || type == FieldType::Auto || type == FieldType::Flag) {
        // Digits first, as codes are the usual sort key and the collator is slow by comparison;
        // other texts go to the collator without a string being made for them.
        if (const auto digits = a.compareDigits(b))
            return *digits;
        char16_t x[Cell::ShortLength], y[Cell::ShortLength];
        const auto tx = a.textView(x), ty = b.textView(y);
        if (tx && ty)
            return QString::localeAwareCompare(*tx, *ty);
    }
    // What is left are pairs of different kinds and boxes, such as a boxed large decimal against
    // an inline one. The field type then says how to read them.
    return compareValues(type, a.toVariant(), b.toVariant());
}

using Cells = std::vector<Cell>;

} // namespace

// Each row is a heap object owned by Data::rows. The view, the last-read mark and every RecordRow
// point at it, and these pointers stay good while the vector grows or the view is sorted; they end
// when the row itself is erased.
struct RecordSet::Row {
    Cells values;
    // The values as read or last saved, kept only once a value changed
    // (until then they are `values`); none for an inserted row.
    std::unique_ptr<Cells> saved;
    // New rows made by a read or by replaceRows keep this default and so are not pending;
    // insertRow and appendRows set Inserted.
    RowState state = RowState::Unchanged;
    // Given from a counter that only grows, so it tells a row apart from others through sorting,
    // filtering and insertions, when its position changes.
    quint64 id = 0;

    const Cells* original() const
    {
        // An inserted row has nothing in the table to be found by, so it has no originals, not
        // even an empty set of them.
        if (state == RowState::Inserted)
            return nullptr;
        return saved ? saved.get() : &values;
    }
    QVariant originalValue(int i) const
    {
        const Cells* o = original();
        // Answers NULL both for an inserted row and for a field the originals do not reach.
        // writeChanges() takes a NULL key as a sign that the record cannot be looked up.
        return o && i < int(o->size()) ? (*o)[size_t(i)].toVariant() : QVariant();
    }
    // Keeps the original values before the first change.
    void keepOriginal()
    {
        // Must run before the first cell changes. Later calls do nothing, so after edits from A to
        // B to C the original is still A.
        if (!saved && state != RowState::Inserted)
            saved = std::make_unique<Cells>(values);
    }
};

// Only the callable that belongs to `kind` is filled in by addHook's caller. A change hook has
// either `seen` or the fuller validator or change function, and store() asks for `seen` first.
struct RecordSet::Hook {
    int id = 0;
    int kind = 0;
    QStringList fields; // upper case; empty = every field
    bool reentrant = false;
    // Calls of this hook in progress. While it is above zero the hook is passed over unless it is
    // reentrant, which keeps a hook that sets a value from calling itself without end.
    int running = 0;
    bool removed = false;
    Validator validator;
    ChangeHook change;
    ChangeSeen seen; // a before- or after-change hook told row and field only
    TextHook text;
    RowCheck rowCheck;
    RowHook rowHook;

    // The field list is in upper case already, so the name asked for must be too; otherwise a hook
    // for named fields is silently passed over.
    bool matches(const QString& upperName) const { return fields.isEmpty() || fields.contains(upperName); }
};

struct RecordSet::Data {
    // store() with the new value made into its cell already; `value` is the
    // value as given, or null to make it from the cell if a hook needs it.
    static bool store(RecordSet& s, int row, int field, Cell cell, const QVariant* value);

    Interaction* ui = nullptr;
    db::Database* db = nullptr;
    bool open = false;
    // The definitions outlive open() and close(); `fields` is what the open set really has, made
    // anew from them on opening. Changes of attributes go into both.
    QList<RecordField> defs;
    QList<RecordField> fields;
    QHash<QString, int> index; // upper name -> field
    // fieldIndex's names found lately, by their text's address: a name
    // given again (a literal, a kept string) is found without hashing it.
    // An entry holds its own copy of the name, so the address cannot be
    // reused by another text while it stands; a change of the index
    // (indexGeneration) voids every entry.
    struct FoundName {
        QString name;
        int field = -1;
        quint64 generation = 0;
    };
    // A field name has exactly one slot, picked by its address; two names that share a slot just
    // replace each other and are then found through the index.
    std::array<FoundName, 64> foundNames;
    // Starts at 1 while a fresh slot has generation 0, so an unused slot can never pass for a
    // find.
    quint64 indexGeneration = 1;
    QString updateTable;
    // Key fields find a record. Guard fields join them in the where clause, so that an update
    // misses when somebody else has changed one of them.
    QStringList keyFields;
    QStringList guardFields;
    std::vector<std::unique_ptr<Row>> rows; // every row, deleted ones too, in read/insert order
    QList<Row*> view;                       // the visible rows in their order
    // A position in `view`, or -1 for none. Whatever inserts, removes or reorders visible rows has
    // to adjust it.
    int current = -1;
    quint64 nextRowId = 1;
    // The number of rows with something to write: modified, inserted and deleted ones, each
    // counted once however many of its fields changed. A row inserted and deleted again counts for
    // nothing.
    int pending = 0;
    QList<SortKey> sort;
    Filter filter;
    std::vector<std::shared_ptr<Hook>> hooks; // in id order
    // Hooks being walked (callHooks, nested), and whether one was removed
    // meanwhile: a hook removed during a walk stays in the list, marked, until
    // the outermost walk ends, so that the walk needs no hold on each hook.
    int walks = 0;
    bool removedInWalk = false;
    int nextHookId = 1;
    // When this is zero, callHooks need not make an upper-case field name at all, which spares the
    // work on every edit in sets without such hooks.
    int namedHooks = 0; // hooks for a field list
    // Field names in upper case for matching hooks, each beside the name it
    // was made from.
    std::vector<std::pair<QString, QString>> upperNames;
    QString lastError;
    int columns = 0; // the query's columns, before the runtime fields
    // Batches: their depth, the visible rows whose values changed, and
    // whether the current row moved meanwhile.
    int batch = 0;
    // The changed rows are kept as one span, with -1 for none. The positions refer to the present
    // view, so the span is reported before rows are added, removed or reordered.
    int dirtyFirst = -1;
    int dirtyLast = -1;
    bool currentMoved = false;
    std::function<bool(RecordSet&)> fetcher;
    bool fetching = false;
    // Points at the row read last from the database, hidden or not. It must be cleared whenever
    // that row may be destroyed.
    const Row* lastRead = nullptr;
    // Grows with every change of the definitions or the update table.
    quint64 definitionsVersion = 0;
    // The fields open() made of a result's columns last, for the next open
    // of columns of the same names: they depend on nothing else while the
    // definitions, the update table and the connection's schema look-ups
    // stay as they were. A result with a field typed by its values (no
    // table's column, no type defined) is not kept: its type may differ.
    struct Description {
        const db::Database* db = nullptr;
        quint64 schemaLookups = 0;
        quint64 definitions = 0;
        QStringList columnNames;
        QList<RecordField> fields;
        QHash<QString, int> index;
    };
    std::optional<Description> described;

    const RecordField* definition(const QString& name) const
    {
        for (const RecordField& f : defs) {
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        }
        return nullptr;
    }

    // The field's name in upper case, made again when the name changed.
    const QString& upperName(int field)
    {
        // The list grows when a field is first asked for, and an entry is checked against the
        // present name, so it needs no clearing when another query is opened.
        if (upperNames.size() <= size_t(field))
            upperNames.resize(size_t(field) + 1);
        auto& entry = upperNames[size_t(field)];
        const QString& name = fields[field].name;
        if (entry.first.isNull() || entry.first != name)
            entry = {name, name.toUpper()};
        return entry.second;
    }
};

namespace {

struct Running {
    // Holds a counter up for the length of a scope. The destructor lowers it also when a hook
    // throws; a counter left up would disable that hook from then on.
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

namespace {

// Kept out of line, so that the check before every read of a cell stays a
// comparison.
[[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void throwNoField(int index)
{
    throw RecordSetError(QStringLiteral("没有第%1个字段！").arg(index));
}

} // namespace

const RecordField& RecordSet::fieldAt(int index) const
{
    // Read through the const list: no detach check on the way.
    const QList<RecordField>& fields = d->fields;
    if (index < 0 || index >= fields.size()) [[unlikely]]
        throwNoField(index);
    return fields[index];
}

const RecordField& RecordSet::field(int index) const
{
    return fieldAt(index);
}

const RecordField& RecordSet::field(const QString& name) const
{
    const int i = requireField(name);
    return std::as_const(d->fields)[i];
}

int RecordSet::fieldIndex(const QString& name) const
{
    // By the address in characters: short literals of one function lie a
    // few characters apart and take slots of their own.
    Data::FoundName& found = d->foundNames[(quintptr(name.constData()) >> 1) % d->foundNames.size()];
    // Same address, same length and same generation mean the same text, because the slot shares
    // the characters of the name it was given. The length is compared since a shorter string may
    // begin at the same address.
    if (found.generation == d->indexGeneration && found.name.constData() == name.constData()
        && found.name.size() == name.size())
        return found.field;
    // The index holds upper-case names, and callers mostly ask by them:
    // those are found without making an upper-case copy first.
    auto it = d->index.constFind(name);
    if (it == d->index.constEnd())
        it = d->index.constFind(name.toUpper());
    if (it == d->index.constEnd())
        return -1;
    // Only a name that was found is remembered. An unknown one is looked up again each time, and
    // answers -1 to the caller, who may use that to test whether a field exists.
    if (!name.isNull())
        found = {name, *it, d->indexGeneration};
    return *it;
}

bool RecordSet::isStored(int index) const
{
    // A column of a joined table, a computed column and a runtime field can all be read and
    // changed in memory, but are not written. Only columns that come from the update table are.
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
            // The new definition takes the place of the whole old one, attributes set earlier
            // through setLabel and its like included.
            def = field;
            replaced = true;
        }
    }
    if (!replaced)
        d->defs << field;
    ++d->definitionsVersion;
    if (!d->open)
        return;
    const int i = fieldIndex(field.name);
    if (i >= 0) {
        // Only how the field is shown can change while the set is open. A new type, width or scale
        // in the definition takes effect at the next open().
        copyDisplayAttributes(field, d->fields[i]);
        Q_EMIT fieldChanged(i);
    } else if (field.runtime) {
        Q_EMIT aboutToBeReset();
        // The new field's index is the present count, so the index entry is made before the
        // append. Inserting a name also voids the remembered look-ups.
        d->index.insert(field.name.toUpper(), int(d->fields.size()));
        ++d->indexGeneration;
        d->fields << asRuntimeField(field);
        for (auto& r : d->rows) {
            // Every row, hidden and deleted ones included, gets a NULL cell, and its kept
            // originals get one too. Rows are indexed by field number without a check, so both
            // must stay as long as the field list.
            r->values.emplace_back();
            if (r->saved)
                r->saved->emplace_back();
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
        // A size of 10 is the length of "yyyy-MM-dd", so such a field shows the date only; with
        // any other size the field keeps its default display.
        if (size == 10) {
            f.displayFormat = QStringLiteral("yyyy-MM-dd");
            f.displayWidth = 10;
        }
        break;
    default:
        // A type code that is not known leaves the set as it was, since the field is only defined
        // after the switch.
        return false;
    }
    defineField(f);
    return true;
}

// Applies one attribute to the open field and to the definition, so that it holds now and after
// the next open(). On an open set an unknown name throws before anything changes; on a closed one
// it simply makes a definition, to be matched later.
template <typename Apply>
void RecordSet::changeAttribute(const QString& name, Apply apply)
{
    int live = -1;
    QString spelling = name;
    if (d->open) {
        live = requireField(name);
        apply(d->fields[live]);
        // A definition made here takes the spelling of the open field and not that of the caller.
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
    ++d->definitionsVersion;
    // Told last, when both copies agree, as a listener may read the field at once.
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
    // open() derives each field's source column, and with it what can be saved, from this table;
    // changing it under an open set would leave the fields pointing at the old one.
    if (d->open)
        throw RecordSetError(QStringLiteral("要保存的表须在打开记录集之前指定！"));
    // The name goes into the text of SQL statements, where it cannot be a bound parameter, so it
    // has to pass as an identifier first.
    d->updateTable = table.isEmpty() ? QString() : db::Dialect::checkedIdentifier(table);
    d->keyFields = keyFields;
    d->guardFields = guardFields;
    ++d->definitionsVersion;
}

QString RecordSet::updateTable() const
{
    return d->updateTable;
}

namespace {
void readSqliteCell(const RecordField& f, const db::SqliteRow& row, int column, Cell& out);
} // namespace

void RecordSet::open(db::Database& db, const QString& sql, const db::Params& params)
{
    if (!d->updateTable.isEmpty() && !db.tableExists(d->updateTable))
        throw RecordSetError(QStringLiteral("表[%1]不存在！").arg(d->updateTable));

    // The fields and rows are built in local variables. If the query fails or a value is refused,
    // the exception leaves the set as it was, with its old rows and pending changes.
    QList<RecordField> fields;
    QHash<QString, int> index;
    int columns = 0;
    const auto add = [&](const RecordField& f) {
        const QString key = f.name.toUpper();
        // Names are unique without regard to case, because cells are addressed by name. A join
        // that returns ID and id is refused here until one of them gets an alias.
        if (index.contains(key))
            throw RecordSetError(QStringLiteral("字段[%1]重复！").arg(f.name));
        index.insert(key, int(fields.size()));
        fields << f;
    };
    // The fields of the result's columns (their names and the types the
    // driver gives them), then the runtime fields; those of the last open
    // when nothing they depend on changed.
    const quint64 schemaLookups = db::schemaLookupGeneration(); // before any look-up below
    const Data::Description* kept =
        d->described && d->described->db == &db && d->described->schemaLookups == schemaLookups
                && d->described->definitions == d->definitionsVersion
            ? &*d->described
            : nullptr;
    QStringList columnNames;
    bool typedByValues = false;
    // Called once the result's columns are known, with functions that give a column's name and
    // type; this lets the three ways of reading a result share it. Names must match in number and
    // order for the kept description to be used.
    const auto describe = [&](int count, const auto& nameOf, const auto& typeOf) {
        if (kept && kept->columnNames.size() == count) {
            bool same = true;
            for (int i = 0; same && i < count; ++i)
                same = nameOf(i) == kept->columnNames[i];
            if (same) {
                fields = kept->fields;
                index = kept->index;
                columns = count;
                return;
            }
        }
        // From here on a null `kept` says that the fields were worked out anew, which decides
        // below whether they are worth keeping for the next time.
        kept = nullptr;
        for (int i = 0; i < count; ++i) {
            const QString column = nameOf(i);
            columnNames << column;
            const RecordField* def = d->definition(column);
            RecordField f;
            // A definition of a runtime field does not describe a result column. If both have the
            // same name, the runtime field added further down is refused as a duplicate.
            if (def && !def->runtime) {
                f = *def;
            } else {
                f.name = column.toUpper();
            }
            std::optional<db::ColumnInfo> source;
            if (!f.sourceTable.isEmpty()) {
                const QString sourceColumn = f.sourceColumn.isEmpty() ? column : f.sourceColumn;
                source = db.column(f.sourceTable, sourceColumn);
                // A source table named by the definition is a promise, so a missing column is an
                // error. For the update table it is only a guess: a column it does not have is a
                // computed or joined one and is read without a source.
                if (!source)
                    throw RecordSetError(QStringLiteral("表[%1]中没有列[%2]！").arg(f.sourceTable, sourceColumn));
            } else if (!d->updateTable.isEmpty()) {
                source = db.column(d->updateTable, column);
                if (source)
                    f.sourceTable = d->updateTable;
            }
            if (source) {
                f.sourceColumn = source->name;
                // What the definition leaves open, Auto or a negative number, is filled in from
                // the table; what it states is kept.
                if (f.type == FieldType::Auto)
                    f.type = typeOfColumn(*source);
                if (f.type == FieldType::Decimal && f.scale < 0)
                    f.scale = source->scale;
                if (f.type == FieldType::Decimal && f.precision < 0)
                    f.precision = source->precision;
                if (f.type == FieldType::Text && f.width < 0)
                    f.width = source->width;
            } else {
                // Nothing in the table answers to this column, so it must not look like a stored
                // one, whatever the definition said.
                f.sourceColumn.clear();
                if (f.type == FieldType::Auto) {
                    f.type = typeOfResult(typeOf(i));
                    typedByValues = true;
                }
            }
            add(f);
        }
        columns = count;
        for (const RecordField& def : std::as_const(d->defs)) {
            if (def.runtime)
                add(asRuntimeField(def));
        }
    };

    quint64 nextId = d->nextRowId;
    std::vector<std::unique_ptr<Row>> rows;
    // SQLite: read with the library's own calls, each value straight into
    // its cell as readRows would make it from the value Qt's driver gives.
    bool described = false;
    const bool native = db.readSqlite(
        sql, params,
        [&](const db::SqliteRow& row) {
            // The columns are described on the first row, since no cell can be filled before its
            // field's type is known.
            if (!described) {
                describe(row.columnCount(), [&row](int i) { return row.columnName(i); },
                         [&row](int i) { return row.declaredType(i, true); });
                described = true;
            }
            auto r = std::make_unique<Row>();
            r->values.resize(size_t(fields.size()));
            for (int i = 0; i < columns; ++i)
                readSqliteCell(fields[i], row, i, r->values[size_t(i)]);
            r->id = nextId++;
            rows.push_back(std::move(r));
            return true;
        },
        [&](const db::SqliteRow& row) {
            describe(row.columnCount(), [&row](int i) { return row.columnName(i); },
                     [&row](int i) { return row.declaredType(i, false); });
        });
    // Not a database the direct way reads: the same steps through Qt's query, where the columns
    // are known before the first row.
    if (!native) {
        db::Query q = db.query(sql, params);
        const QSqlRecord rec = q.record();
        describe(int(rec.count()), [&rec](int i) { return rec.fieldName(i); },
                 [&rec](int i) { return rec.field(i).metaType(); });
        rows = readRows(q, fields, columns, nextId);
    }

    // Everything is read: now the set changes.
    if (!kept && !typedByValues)
        d->described = Data::Description{&db, schemaLookups, d->definitionsVersion, columnNames, fields, index};
    // When names and types are the same in the same order, views are told of a new layout and can
    // keep their columns; otherwise they must start over. Re-reading the same query is the usual
    // case of the first.
    bool sameFields = d->open && d->fields.size() == fields.size();
    if (d->fields.constData() != fields.constData()) // else the fields kept from the last open, unchanged since
        for (int i = 0; sameFields && i < fields.size(); ++i)
            sameFields = d->fields[i].name == fields[i].name && d->fields[i].type == fields[i].type;
    const int oldCurrent = d->current;
    if (sameFields)
        Q_EMIT layoutAboutToChange();
    else
        Q_EMIT aboutToBeReset();
    flushBatch();
    // The fetcher belonged to the query before. Left in place it would append rows of that query
    // to these.
    d->fetcher = nullptr;
    d->lastRead = rows.empty() ? nullptr : rows.back().get();
    d->columns = columns;
    d->fields = fields;
    d->index = index;
    ++d->indexGeneration;
    d->rows = std::move(rows);
    d->nextRowId = nextId;
    d->db = &db;
    d->open = true;
    // The sort keys and the filter of the set still apply to the new rows, and the first visible
    // row becomes the current one.
    rebuildView(nullptr);
    if (sameFields)
        Q_EMIT layoutChanged();
    else
        Q_EMIT wasReset();
    // Announced even when the position is the same as before, since row 0 now stands for another
    // record.
    if (d->current != oldCurrent || d->current >= 0)
        noteCurrentChanged();
    // Brings the count to zero, and by way of setPending tells listeners if there were changes,
    // which are given up without a question.
    setPending(-d->pending);
}

namespace {

// A field that holds a value read as text.
bool isTextField(const RecordField& f)
{
    return f.type == FieldType::Auto || f.type == FieldType::Text || f.type == FieldType::Flag;
}

// A decimal's cell, rounded to the field's scale: false when the rounding
// fails (convertValue then words the refusal).
bool decimalCell(const RecordField& f, const Decimal& d, Cell& out)
{
    try {
        // Rounding can fail, for example by overflow. The error is swallowed here because the
        // caller then takes the general way, which meets it again and words it for the user.
        out.setDecimal(f.scale >= 0 ? d.rounded(f.scale) : d);
    } catch (const DecimalError&) {
        return false;
    }
    return true;
}

// A decimal's cell from its text: false when it is no number or does not round.
bool parsedDecimalCell(const RecordField& f, QStringView text, Cell& out)
{
    const auto d = Decimal::tryParse(text.trimmed());
    return d && decimalCell(f, *d, out);
}

// The common cases of a value read from the database (texts, numbers as
// the drivers give them), without the checks of an entry; false leaves the
// value to convertValue.
bool readCell(const RecordField& f, const QVariant& in, Cell& out)
{
    if (!in.isValid() || in.isNull()) {
        out = Cell();
        return true;
    }
    const int t = in.metaType().id();
    switch (f.type) {
    case FieldType::Auto:
    case FieldType::Text:
    case FieldType::Flag:
        // Other types, such as a number in a text field, need convertValue to write them out.
        if (t != QMetaType::QString)
            return false;
        out = Cell::ofTextVariant(in);
        return true;
    case FieldType::Decimal: {
        if (t == QMetaType::LongLong || t == QMetaType::Int) {
            const Decimal d(in.toLongLong());
            out = Cell::ofDecimal(f.scale >= 0 ? d.rounded(f.scale) : d);
            return true;
        }
        return t == QMetaType::QString && parsedDecimalCell(f, *static_cast<const QString*>(in.constData()), out);
    }
    case FieldType::Integer:
        if (t != QMetaType::LongLong && t != QMetaType::Int)
            return false;
        out = Cell::ofInteger(in.toLongLong());
        return true;
    default:
        return false;
    }
}

// What convertValue makes of a decimal for a decimal field, as its cell
// and without its general steps: false when it is something else or the
// rounding fails (convertValue then words the refusal).
bool roundedDecimal(const RecordField& f, const QVariant& in, Cell& out)
{
    // The number of digits is not looked at here; a caller that takes an entered value must call
    // precisionRefusal itself, as setValue does.
    return f.type == FieldType::Decimal && holdsDecimal(in) && !in.isNull()
           && decimalCell(f, *static_cast<const Decimal*>(in.constData()), out);
}

// Any value read from the database into its cell: the common cases as
// readCell makes them, the others through convertValue (a value the field
// cannot hold is refused).
void readValue(const RecordField& f, const QVariant& in, Cell& out)
{
    // The fast way answers false both for values it does not know and for broken ones, so only
    // convertValue decides what is an error. Such an error ends the whole read.
    if (readCell(f, in, out))
        return;
    QVariant v;
    const QString error = convertValue(f, in, v, false);
    if (!error.isEmpty())
        throw RecordSetError(error);
    out = Cell(v);
}

// readCell's decimal from numeric's exact text as PostgreSQL sends it (ASCII):
// false leaves the value to the general path.
bool readNumericText(const RecordField& f, const char* text, int length, Cell& out)
{
    // Enough for the usual numbers without a string on the heap. A longer text is not refused,
    // just left to the general way.
    char16_t units[64];
    if (length > int(std::size(units)))
        return false;
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
        units[i] = char16_t(text[i]);
    }
    return parsedDecimalCell(f, QStringView(units, length), out);
}

// Well-formed UTF-8 of plain characters into UTF-16 units (at most as many
// as there are bytes): the count, or -1 for anything else (a malformed or
// overlong sequence, a surrogate, a code point past U+10FFFF, a
// non-character, a byte-order mark at the start), which is then left to
// Qt's decoder. What it decodes, Qt's decoder decodes alike.
qsizetype decodePlainUtf8(QByteArrayView in, char16_t* out)
{
    // Works byte by byte, with `out` holding at least as many units as there are bytes. After -1
    // what was written to `out` is of no use.
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const qsizetype n = in.size();
    const auto follows = [p](qsizetype i) { return (p[i] & 0xC0) == 0x80; };
    qsizetype i = 0;
    qsizetype units = 0;
    while (i < n) {
        const char32_t b = p[i];
        char32_t c;
        if (b < 0x80) {
            out[units++] = char16_t(b);
            ++i;
            continue;
        }
        // Lead bytes C0 and C1 are left out because they could only start an overlong form of an
        // ASCII character. C3 A9 gives 3 shifted by 6 bits, 0xC0, with 0x29 added: U+00E9.
        if (b >= 0xC2 && b <= 0xDF) {
            if (i + 1 >= n || !follows(i + 1))
                return -1;
            c = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (i + 2 >= n || !follows(i + 1) || !follows(i + 2))
                return -1;
            // Four bits of the lead byte and six of each follower: E5 85 83 gives 0x5000, 0x140
            // and 3, together U+5143.
            c = ((b & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            // A value below 0x800 should have been written in two bytes, and surrogates have no
            // place in UTF-8.
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
                return -1;
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (i + 3 >= n || !follows(i + 1) || !follows(i + 2) || !follows(i + 3))
                return -1;
            c = ((b & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12) | (char32_t(p[i + 2] & 0x3F) << 6)
                | (p[i + 3] & 0x3F);
            // F0 can start an overlong form and F4 a value past the last code point, so the result
            // is checked at both ends.
            if (c < 0x10000 || c > 0x10FFFF)
                return -1;
            i += 4;
        } else {
            return -1;
        }
        // The middle test finds the last two code points of every plane: U+FFFF and U+1FFFE both
        // give FFFE under the mask. A byte-order mark matters at the start only; later it is an
        // ordinary character.
        if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE || (c == 0xFEFF && units == 0))
            return -1;
        // Four bytes become two units, the most any sequence yields, so the output cannot outgrow
        // the input.
        if (c >= 0x10000) {
            out[units++] = QChar::highSurrogate(c);
            out[units++] = QChar::lowSurrogate(c);
        } else {
            out[units++] = char16_t(c);
        }
    }
    return units;
}

// One value of a SQLite row into its cell, as readCell and convertValue
// make it of the value Qt's driver gives (SqliteRow::value): the common
// cases without that QVariant, the others through it.
void readSqliteCell(const RecordField& f, const db::SqliteRow& row, int column, Cell& out)
{
    using Storage = db::SqliteRow::Storage;
    // SQLite gives each value a storage class of its own whatever the column declares, so the
    // class is asked for every value. A pair of class and field type without a branch here falls
    // through to the general way at the end.
    const Storage storage = row.storage(column);
    if (storage == Storage::Null) {
        out.setNull();
        return;
    }
    if (storage == Storage::Integer) {
        if (f.type == FieldType::Integer) {
            out.setInteger(row.integer(column));
            return;
        }
        if (f.type == FieldType::Decimal) {
            const Decimal d(row.integer(column));
            out.setDecimal(f.scale >= 0 ? d.rounded(f.scale) : d);
            return;
        }
    } else if (storage == Storage::Real) {
        if (f.type == FieldType::Decimal) {
            // A double may have no decimal, being too large or no number. Both that and a failed
            // rounding go on to convertValue.
            try {
                if (decimalCell(f, Decimal::fromDouble(row.real(column)), out))
                    return;
            } catch (const DecimalError&) {
                // convertValue words the refusal
            }
        }
    } else if (storage == Storage::Text && isTextField(f)) {
        const QByteArrayView utf8 = row.utf8(column);
        // Three attempts from cheap to dear: plain ASCII, the small decoder, then Qt's. The first
        // two leave the cell alone when they decline.
        if (out.assignAscii(utf8))
            return;
        // A text of plain characters (names, notes) decoded here, a short
        // one straight into the cell: no decoder set up, no QString made.
        char16_t units[256];
        // A text has at most as many units as bytes, so checking the byte count is enough to keep
        // within the buffer.
        if (utf8.size() <= qsizetype(std::size(units))) {
            if (const qsizetype n = decodePlainUtf8(utf8, units); n >= 0) {
                if (!out.assignUnits(units, n))
                    out = Cell::ofText(QString(reinterpret_cast<const QChar*>(units), n));
                return;
            }
        }
        // Without state between calls, a sequence broken off at the end of the value counts as an
        // error and is not held back for more input.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        const QString s = decoder(utf8);
        if (!decoder.hasError()) {
            out = Cell::ofText(s);
            return;
        }
        // Not valid UTF-8: the library's own translation, as Qt's driver reads it.
    } else if (storage == Storage::Text && f.type == FieldType::DateTime) {
        // The stored form "yyyy-MM-dd HH:mm:ss" read digit by digit: what
        // the first format convertValue tries makes of it.
        const QByteArrayView t = row.utf8(column);
        const auto digits = [&t](int from, int count) {
            int v = 0;
            for (int i = from; i < from + count; ++i) {
                if (t[i] < '0' || t[i] > '9')
                    return -1;
                v = v * 10 + (t[i] - '0');
            }
            return v;
        };
        // Nineteen characters with the separators in their places: "2024-03-05 08:30:00" gives
        // 2024, 3, 5 from positions 0, 5, 8 and 8, 30, 0 from 11, 14, 17. Any other shape goes to
        // the general way.
        if (t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' && t[16] == ':') {
            const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
            const QTime time(digits(11, 2), digits(14, 2), digits(17, 2));
            if (date.isValid() && time.isValid()) {
                const QDateTime dt(date, time);
                // A local time that a clock change skips does not come back as given. It is then
                // left to the general way, so that both ways of reading agree on it.
                if (dt.isValid() && dt.date() == date && dt.time() == time) {
                    out = Cell(QVariant(dt));
                    return;
                }
            }
        }
    }
    readValue(f, row.value(column), out);
}

} // namespace

std::vector<std::unique_ptr<RecordSet::Row>> RecordSet::readRows(db::Query& q, const QList<RecordField>& fields,
                                                                 int columns, quint64& nextId) const
{
    std::vector<std::unique_ptr<Row>> rows;
    using PgKind = db::PgResultView::Kind;
    // Only for a query that has not been stepped yet, because this way takes all rows of the
    // result, also those a caller might have read already.
    if (const std::optional<db::PgResultView> pg = db::PgResultView::of(q.qt());
        pg && q.qt().at() == QSql::BeforeFirstRow) {
        // A result read through libpq, held whole: texts, numbers and whole
        // numbers straight from the result's own texts, as readCell makes
        // them of the values the result gives; any other value as below.
        std::vector<PgKind> kinds;
        // A column's kind is the same for all rows, so it is asked once.
        for (int i = 0; i < columns; ++i)
            kinds.push_back(pg->kind(i));
        const int count = pg->rowCount();
        rows.reserve(size_t(count));
        for (int row = 0; row < count; ++row) {
            auto r = std::make_unique<Row>();
            // Room for the runtime fields too. They follow the `columns` read from the result and
            // stay NULL.
            r->values.resize(size_t(fields.size()));
            for (int i = 0; i < columns; ++i) {
                if (pg->isNull(row, i))
                    continue; // a NULL cell
                const RecordField& f = fields[i];
                Cell& cell = r->values[size_t(i)];
                const PgKind kind = kinds[size_t(i)];
                if (kind == PgKind::Text && isTextField(f)) {
                    cell = Cell::ofUtf8(pg->text(row, i), pg->length(row, i));
                } else if (kind == PgKind::Int32 && f.type == FieldType::Integer) {
                    cell = Cell::ofInteger(std::atoi(pg->text(row, i)));
                } else if (kind != PgKind::Numeric || f.type != FieldType::Decimal
                           || !readNumericText(f, pg->text(row, i), pg->length(row, i), cell)) {
                    // Everything that is not one of the three direct pairs ends here, as does a
                    // numeric text that readNumericText turned down.
                    readValue(f, pg->value(row, i), cell);
                }
            }
            r->id = nextId++;
            rows.push_back(std::move(r));
        }
        q.qt().last(); // read to its end, as the loop below leaves it
        return rows;
    }
    while (q.next()) {
        auto r = std::make_unique<Row>();
        r->values.resize(size_t(fields.size()));
        for (int i = 0; i < columns; ++i)
            readValue(fields[i], q.value(i), r->values[size_t(i)]);
        r->id = nextId++;
        rows.push_back(std::move(r));
    }
    return rows;
}

void RecordSet::openEmpty()
{
    const bool wasOpen = d->open;
    flushBatch();
    Q_EMIT aboutToBeReset();
    d->fetcher = nullptr;
    d->lastRead = nullptr;
    d->columns = 0;
    d->fields.clear();
    // The fields come from the definitions alone, in the order they were made. No query stands
    // behind the set, so writeChanges() refuses it for want of a database.
    d->index.clear();
    ++d->indexGeneration;
    for (const RecordField& def : std::as_const(d->defs)) {
        if (d->index.contains(def.name.toUpper()))
            continue;
        RecordField f = def.runtime ? asRuntimeField(def) : def;
        // There is no column to learn the type from, so a field defined without one holds text.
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
    // A set that was closed had no current row and still has none, so there is nothing to
    // announce.
    if (wasOpen)
        noteCurrentChanged();
    setPending(-d->pending);
}

void RecordSet::close()
{
    if (!d->open)
        return;
    // Rows and fields go, pending changes with them. Definitions, hooks, sort keys, filter and
    // update table stay for the next open().
    flushBatch();
    Q_EMIT aboutToBeReset();
    d->fetcher = nullptr;
    d->lastRead = nullptr;
    d->fields.clear();
    d->index.clear();
    ++d->indexGeneration;
    d->rows.clear();
    d->view.clear();
    d->db = nullptr;
    d->open = false;
    d->current = -1;
    Q_EMIT wasReset();
    noteCurrentChanged();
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
    // The entry check for everything that takes a row number. Numbers refer to visible rows, and
    // the message counts from 1, as a user would: row 0 is reported as the first.
    if (!d->open)
        throw RecordSetError(QStringLiteral("记录集没有打开！"));
    if (row < 0 || row >= d->view.size())
        throw RecordSetError(QStringLiteral("没有第%1行！").arg(row + 1));
    return d->view[row];
}

RecordRow RecordSet::row(int row) const
{
    // The result is a pointer to the row and no copy: it shows later changes, and must not be used
    // once the row is dropped.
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
    // -1 is allowed and means that no row is current.
    if (row < -1 || row >= d->view.size())
        throw RecordSetError(QStringLiteral("没有第%1行！").arg(row + 1));
    if (row == d->current)
        return;
    d->current = row;
    noteCurrentChanged();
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
    // Without a current row this is false as well; it does not start at the first one. Use first()
    // for that.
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
    // Searches the whole view, so callers try the expected position first where they can. -1 means
    // that the row is filtered out, deleted or gone.
    return int(d->view.indexOf(const_cast<Row*>(row)));
}

void RecordSet::setPending(int delta)
{
    // Listeners hear only of the step between none and some: going from 0 to 3 signals true, from
    // 3 to 1 nothing, from 1 to 0 false.
    const bool before = d->pending > 0;
    d->pending += delta;
    const bool after = d->pending > 0;
    if (before != after)
        Q_EMIT pendingChangesChanged(after);
}

// Runs the hooks of one kind in the order they were added. `field` is -1 for row hooks, which have
// no field list; `call` returns false to end the walk, as a refusal does.
template <typename Fn>
void RecordSet::callHooks(int kind, int field, Fn&& call)
{
    // Hooks may add or remove hooks. The list stays in id order, and hooks
    // added during the walk (ids from `added` on) are not called; after a
    // call that changed the list the walk goes on after the id just called.
    const int added = d->nextHookId;
    struct Walk {
        Data& d;
        explicit Walk(Data& data) : d(data) { ++d.walks; }
        // Runs also when a hook throws. Only the outermost walk sweeps out removed hooks, as an
        // inner one would pull them from under the walks around it.
        ~Walk()
        {
            if (--d.walks == 0 && d.removedInWalk) {
                d.removedInWalk = false;
                std::erase_if(d.hooks, [](const std::shared_ptr<Hook>& h) { return h->removed; });
            }
        }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
    } walk(*d);
    const auto& hooks = d->hooks;
    // A copy of the name, because a hook may lead to a nested walk that makes the list of names
    // grow.
    const QString name = field >= 0 && d->namedHooks > 0 ? d->upperName(field) : QString();
    for (size_t i = 0; i < hooks.size();) {
        Hook* h = hooks[i].get();
        // The ids ascend, so the first hook added during this walk ends it.
        if (h->id >= added)
            return;
        if (h->removed || h->kind != kind || (field >= 0 && !h->matches(name))
            || (h->running > 0 && !h->reentrant)) {
            ++i;
            continue;
        }
        {
            // A removal during the call leaves the hook in the list (see Walk).
            Running running(h->running);
            if (!call(*h))
                return;
        }
        if (i < hooks.size() && hooks[i].get() == h) {
            ++i;
        } else {
            const int id = h->id;
            i = size_t(std::upper_bound(hooks.begin(), hooks.end(), id,
                                        [](int v, const std::shared_ptr<Hook>& x) { return v < x->id; })
                       - hooks.begin());
        }
    }
}

int RecordSet::appendRow()
{
    return insertRow(-1);
}

std::optional<QString> RecordSet::rowCheckRefusal(int kind, int row)
{
    // Empty means accepted. A refusal may well have an empty message, which is why a plain string
    // would not do: refuse() then stays silent, yet the action is not carried out.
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
    // A position out of range, such as the -1 of appendRow(), means the end.
    int at = (before < 0 || before > d->view.size()) ? int(d->view.size()) : before;
    if (const auto refusal = rowCheckRefusal(BeforeInsert, at)) {
        refuse(*refusal);
        return -1;
    }

    // The hooks just called may have deleted rows, so the place is brought back into range.
    at = std::min(at, int(d->view.size()));
    auto owned = std::make_unique<Row>();
    Row* r = owned.get();
    r->values.resize(size_t(d->fields.size()));
    r->state = RowState::Inserted;
    r->id = d->nextRowId++;
    if (at < d->view.size()) {
        const Row* next = d->view[at];
        // The row also takes its place among all rows, before the one it is shown before;
        // otherwise it would jump to the end when the view is next rebuilt without a sort.
        auto it = std::find_if(d->rows.begin(), d->rows.end(), [&](const auto& p) { return p.get() == next; });
        d->rows.insert(it, std::move(owned));
    } else {
        d->rows.push_back(std::move(owned));
    }
    // Row numbers noted for a batch are those before the insertion and would be wrong after it.
    flushBatch();
    Q_EMIT rowsAboutToBeInserted(at, at);
    // Neither the filter nor the sort is applied: a new, still empty row has to stay where the
    // user put it until the view is next rebuilt.
    d->view.insert(at, r);
    if (d->current >= at)
        ++d->current; // the same row, one place down
    Q_EMIT rowsInserted(at, at);
    setPending(+1);
    setCurrentRow(at);
    callHooks(AfterInsert, -1, [&](Hook& h) {
        // An earlier hook may have moved or deleted the row. The pointer is only compared, never
        // followed, so this gives -1 even for a row that no longer exists.
        h.rowHook(*this, d->view.value(at) == r ? at : viewIndex(r));
        return true;
    });
    return d->view.value(at) == r ? at : viewIndex(r);
}

int RecordSet::appendRows(int count, const std::function<void(RecordSet&, int, int)>& fill)
{
    if (!d->open)
        throw RecordSetError(QStringLiteral("记录集没有打开！"));
    d->lastError.clear();
    const int first = int(d->view.size());
    int accepted = 0;
    for (; accepted < count; ++accepted) {
        // All checks run before any row is made, each with the number its row would get. The first
        // refusal ends them, and the rows accepted until then are still added: 3 of 5 if the
        // fourth is refused.
        if (const auto refusal = rowCheckRefusal(BeforeInsert, first + accepted)) {
            refuse(*refusal);
            break;
        }
    }
    if (accepted == 0)
        return 0;
    // The value signals of filling the rows are gathered into one span, sent when this goes out of
    // scope.
    Batch batch(*this);
    flushBatch();
    std::vector<Row*> added;
    added.reserve(size_t(accepted));
    d->rows.reserve(d->rows.size() + size_t(accepted));
    for (int i = 0; i < accepted; ++i) {
        auto owned = std::make_unique<Row>();
        owned->values.resize(size_t(d->fields.size()));
        owned->state = RowState::Inserted;
        owned->id = d->nextRowId++;
        added.push_back(owned.get());
        d->rows.push_back(std::move(owned));
    }
    // Taken again, since the hooks may have changed the view since `first`.
    const int at = int(d->view.size());
    Q_EMIT rowsAboutToBeInserted(at, at + accepted - 1);
    d->view.reserve(d->view.size() + accepted);
    for (Row* r : added)
        d->view.append(r);
    Q_EMIT rowsInserted(at, at + accepted - 1);
    setPending(accepted);
    setCurrentRow(at + accepted - 1);
    for (int i = 0; i < accepted; ++i) {
        Row* r = added[size_t(i)];
        const auto place = [&] { return d->view.value(at + i) == r ? at + i : viewIndex(r); };
        callHooks(AfterInsert, -1, [&](Hook& h) {
            h.rowHook(*this, place());
            return true;
        });
        if (fill) {
            const int row = place();
            // A hook may have deleted the row it was told of; then there is nothing to fill.
            if (row >= 0)
                fill(*this, row, i);
        }
    }
    return accepted;
}

RecordSet::Batch::Batch(RecordSet& set) : m_set(set)
{
    m_set.beginBatch();
}

RecordSet::Batch::~Batch()
{
    m_set.endBatch();
}

void RecordSet::beginBatch()
{
    ++d->batch;
}

void RecordSet::endBatch()
{
    // Batches nest, and only the end of the outermost one sends the signals.
    if (--d->batch > 0)
        return;
    flushBatch();
    if (d->currentMoved) {
        d->currentMoved = false;
        Q_EMIT currentRowChanged(d->current);
    }
}

void RecordSet::flushBatch()
{
    if (d->dirtyFirst < 0)
        return;
    const int first = d->dirtyFirst;
    // Rows may have left the view without anyone flushing first, so the end of the span is cut to
    // what is there.
    const int last = std::min(d->dirtyLast, int(d->view.size()) - 1);
    // Cleared before the signal, so that changes made by a listener start a new span and are not
    // lost.
    d->dirtyFirst = d->dirtyLast = -1;
    if (first <= last)
        Q_EMIT valuesChanged(first, last);
}

void RecordSet::noteValueChanged(int row, int field)
{
    if (d->batch == 0) {
        Q_EMIT valueChanged(row, field);
        return;
    }
    // One span for everything: changes in rows 2 and 9 are reported as 2 to 9, untouched rows
    // between them included.
    d->dirtyFirst = d->dirtyFirst < 0 ? row : std::min(d->dirtyFirst, row);
    d->dirtyLast = std::max(d->dirtyLast, row);
}

void RecordSet::noteCurrentChanged()
{
    // Within a batch only the fact is noted, and the listeners learn the final position once.
    if (d->batch > 0)
        d->currentMoved = true;
    else
        Q_EMIT currentRowChanged(d->current);
}

void RecordSet::setFetcher(std::function<bool(RecordSet&)> more)
{
    d->fetcher = std::move(more);
}

bool RecordSet::canFetchMore() const
{
    // No rows are fetched while changes are pending or a fetch is running, so a fetcher that
    // scrolls or counts rows cannot start itself again.
    return d->open && bool(d->fetcher) && !d->fetching && d->pending == 0;
}

RecordRow RecordSet::lastRead() const
{
    // Gives the row even when the filter hides it; a fetcher can go on after this record, which
    // the last visible one need not be.
    return d->lastRead ? RecordRow(this, d->lastRead) : RecordRow();
}

void RecordSet::fetchMore()
{
    if (!canFetchMore())
        return;
    auto more = d->fetcher; // it may be cleared while running
    bool left = false;
    {
        // The mark is taken back even if the fetcher throws; otherwise nothing could be fetched
        // again.
        QScopedValueRollback guard(d->fetching, true);
        left = more(*this);
    }
    if (!left)
        d->fetcher = nullptr;
}

void RecordSet::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

int RecordSet::appendFetched(db::Query& query)
{
    if (!d->open)
        throw RecordSetError(QStringLiteral("记录集没有打开！"));
    quint64 nextId = d->nextRowId;
    // `query` must deliver the same columns in the same order as the one the set was opened with,
    // since the values are matched to the fields by position.
    std::vector<std::unique_ptr<Row>> rows = readRows(query, d->fields, d->columns, nextId);
    d->nextRowId = nextId;
    if (rows.empty())
        return 0;
    d->lastRead = rows.back().get();
    flushBatch();
    // Rows that pass the filter join the end of the view; a sorted view is
    // placed again.
    const int at = int(d->view.size());
    QList<Row*> shown;
    // Done while `rows` still owns the rows; the pointers collected here stay good when the
    // ownership moves to the set.
    for (const auto& r : rows) {
        if (!d->filter || d->filter(RecordRow(this, r.get())))
            shown << r.get();
    }
    const int count = int(rows.size());
    if (!d->sort.isEmpty()) {
        // The rows enter inside placeRows so that listeners hear of the new layout first; the
        // rebuild then applies the filter and the sort.
        placeRows([&] {
            for (auto& r : rows)
                d->rows.push_back(std::move(r));
        });
        return count;
    }
    for (auto& r : rows)
        d->rows.push_back(std::move(r));
    if (!shown.isEmpty()) {
        Q_EMIT rowsAboutToBeInserted(at, at + int(shown.size()) - 1);
        d->view += shown;
        Q_EMIT rowsInserted(at, at + int(shown.size()) - 1);
        // A set that showed nothing gets its first row as the current one, as open() would have
        // done.
        if (d->current < 0) {
            d->current = 0;
            noteCurrentChanged();
        }
    }
    // The number read, not the number shown, so a caller can tell the end of the data from rows
    // that the filter hides.
    return count;
}

bool RecordSet::deleteRow(int row)
{
    Row* r = rowAt(row);
    d->lastError.clear();
    if (const auto refusal = rowCheckRefusal(BeforeDelete, row))
        return refuse(*refusal);

    // A hook may have moved the row or taken it away meanwhile, so its place is looked up again.
    const int at = viewIndex(r);
    if (at < 0)
        return false;
    flushBatch();
    Q_EMIT rowAboutToBeRemoved(at);
    d->view.removeAt(at);
    const int oldCurrent = d->current;
    // With row 5 current, deleting row 3 makes it 4. When the current row itself goes, the one
    // after it moves up into its place; at the end it is the new last row, and in an empty view
    // min(0, -1) gives -1.
    if (d->current > at)
        --d->current;
    else if (d->current == at)
        d->current = std::min(at, int(d->view.size()) - 1);
    // The table never saw an inserted row, so it is dropped altogether. Any other row is kept,
    // hidden, for writeChanges() to delete by its original key.
    if (r->state == RowState::Inserted) {
        std::erase_if(d->rows, [&](const auto& p) { return p.get() == r; });
        setPending(-1);
    } else {
        // A modified row is already counted as pending and must not be counted twice.
        if (r->state == RowState::Unchanged)
            setPending(+1);
        r->state = RowState::Deleted;
    }
    Q_EMIT rowRemoved(at);
    // Also when the position is unchanged, since another record may now stand there.
    if (oldCurrent >= at)
        noteCurrentChanged();
    callHooks(AfterDelete, -1, [&](Hook& h) {
        // The row is out of the view by now; the hook gets the number it had.
        h.rowHook(*this, at);
        return true;
    });
    return true;
}

void RecordSet::clearRows()
{
    flushBatch();
    Q_EMIT aboutToBeReset();
    // The rows are forgotten, not deleted: nothing is left that writeChanges() could delete in the
    // table. Fields, sort, filter and fetcher stay.
    d->lastRead = nullptr;
    d->view.clear();
    d->rows.clear();
    d->current = -1;
    Q_EMIT wasReset();
    noteCurrentChanged();
    setPending(-d->pending);
}

bool RecordSet::RowValues::set(int field, const QVariant& value)
{
    const RecordField& f = m_set.fieldAt(field);
    // A text going into a text field within its width, as convertValue
    // takes it, without the copies through another QVariant.
    if ((f.type == FieldType::Text || f.type == FieldType::Auto) && value.metaType().id() == QMetaType::QString) {
        const QString& text = *static_cast<const QString*>(value.constData());
        if (f.width < 0 || text.size() <= f.width) {
            m_row.values[size_t(field)] = Cell::ofTextVariant(value);
            return true;
        }
    }
    // A whole number into a whole-number field (a report's sort mark).
    if (f.type == FieldType::Integer && !value.isNull()
        && (value.metaType().id() == QMetaType::Int || value.metaType().id() == QMetaType::LongLong)) {
        m_row.values[size_t(field)] = Cell::ofInteger(value.toLongLong());
        return true;
    }
    QVariant converted;
    const QString error = convertValue(f, value, converted, true);
    // The cell keeps what it held, and filling the row may go on; it is for the caller to heed the
    // false.
    if (!error.isEmpty())
        return m_set.refuse(error);
    m_row.values[size_t(field)] = Cell(converted);
    return true;
}

bool RecordSet::RowValues::setDecimal(int field, const Decimal& value)
{
    // A decimal going into a decimal field, as convertValue takes it, without
    // the way through a QVariant.
    const RecordField& f = m_set.fieldAt(field);
    if (f.type != FieldType::Decimal)
        return set(field, QVariant::fromValue(value));
    Cell cell;
    try {
        cell = Cell::ofDecimal(f.scale >= 0 ? value.rounded(f.scale) : value);
    } catch (const DecimalError&) {
        return set(field, QVariant::fromValue(value)); // refused there, with its message
    }
    m_row.values[size_t(field)] = std::move(cell);
    return true;
}

void RecordSet::replaceRows(int count, const std::function<void(int, RowValues&)>& fill, const QList<SortKey>& sort)
{
    if (!d->open)
        throw RecordSetError(QStringLiteral("记录集没有打开！"));
    // Checked before any row is made, so a wrong sort field leaves the set untouched.
    for (const SortKey& k : sort)
        requireField(k.field);
    d->lastError.clear();
    // The new rows are made first: the set changes only once all are made.
    std::vector<std::unique_ptr<Row>> rows;
    // A negative count is taken as no rows.
    rows.reserve(size_t(std::max(count, 0)));
    quint64 nextId = d->nextRowId;
    for (int i = 0; i < count; ++i) {
        auto r = std::make_unique<Row>();
        r->values.resize(size_t(d->fields.size()));
        r->id = nextId++;
        if (fill) {
            RowValues values(*this, *r);
            // Values go straight into the new row, without hooks, signals or a mark of change, as
            // the row is not part of the set yet.
            fill(i, values);
        }
        rows.push_back(std::move(r));
    }
    flushBatch();
    Q_EMIT aboutToBeReset();
    d->lastRead = nullptr;
    d->view.clear();
    // The new rows are in state Unchanged and count as read, so nothing is pending after this;
    // changes to the rows replaced are given up.
    d->rows = std::move(rows);
    d->nextRowId = nextId;
    d->sort = sort;
    rebuildView(nullptr);
    Q_EMIT wasReset();
    noteCurrentChanged();
    setPending(-d->pending);
}

// --- changing values ------------------------------------------------------------

bool RecordSet::refuse(const QString& message)
{
    // An empty message refuses in silence and leaves lastError as it was. The result is false in
    // any case, so callers can return it directly.
    if (!message.isEmpty()) {
        d->lastError = message;
        if (d->ui)
            d->ui->message(kShortPromptCaption, message, MsgIcon::Warning);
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
    // Checks the row before the field name is looked up, so that a closed set is reported as such
    // and not as a missing field.
    rowAt(row);
    return setValue(row, requireField(field), value);
}

bool RecordSet::setValue(int row, int field, const QVariant& value)
{
    const Row* r = rowAt(row);
    const RecordField& f = fieldAt(field);
    d->lastError.clear();
    // NULL over NULL changes nothing (the conversion gives NULL, which the
    // store finds the same): answered without either.
    if (isNullField(value) && r->values[size_t(field)].isNull())
        return true;
    Cell cell;
    if (roundedDecimal(f, value, cell)) {
        // The value is checked as given, not as rounded in `cell`, so that it is refused by the
        // same rule as in convertValue.
        if (f.precision > 0)
            if (const QString refused = precisionRefusal(f, *static_cast<const Decimal*>(value.constData()));
                !refused.isEmpty())
                return refuse(refused);
        // The hooks are shown the new value as it is stored, made from the cell, hence no value to
        // hand over.
        return Data::store(*this, row, field, std::move(cell), nullptr);
    }
    QVariant converted;
    const QString error = convertValue(f, value, converted, true);
    if (!error.isEmpty())
        return refuse(error);
    return store(row, field, converted);
}

bool RecordSet::takeStoredValue(const QList<int>& rows, int field, const QVariant& value)
{
    // All row numbers are checked first, so that a wrong one leaves none of the rows changed.
    for (const int row : rows)
        rowAt(row);
    const RecordField& f = fieldAt(field);
    Cell cell;
    if (!roundedDecimal(f, value, cell)) {
        QVariant converted;
        // Failure is answered without a message or lastError, since no user entered this value.
        if (!convertValue(f, value, converted, true).isEmpty())
            return false;
        cell = Cell(converted);
    }
    for (const int row : rows) {
        Row* r = rowAt(row);
        // The value is meant to be in the table already. It goes into the originals as well, so
        // the row does not become modified and a later update looks for the new value. No hook is
        // called.
        if (r->saved)
            (*r->saved)[size_t(field)] = cell;
        r->values[size_t(field)] = cell;
        noteValueChanged(row, field);
    }
    return true;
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
    // Only text entered by a user is stopped by a read-only field; setValue() does not ask, so
    // code can still fill it.
    if (f.readOnly)
        return refuse(QStringLiteral("[%1]不允许修改！").arg(f.displayLabel()));
    const QString upper = f.name.toUpper();
    std::shared_ptr<Hook> hook;
    // No break on purpose: the hook added last for a field wins over earlier ones. The shared
    // pointer keeps it alive should it remove itself while it runs.
    for (const auto& h : d->hooks) {
        if (!h->removed && h->kind == SetText && h->matches(upper))
            hook = h;
    }
    // While the hook runs, a nested setText goes straight to setValue, so the hook can itself
    // store the text it has worked out.
    if (hook && hook->running == 0) {
        FieldChange change{row, field, f.name, r->values[size_t(field)].toVariant(), QVariant(text)};
        Running running(hook->running);
        const Verdict v = hook->text(*this, change);
        // An accepting hook has done the storing itself; the text is not put into the field here.
        return v.accepted() || refuse(v.message());
    }
    return setValue(row, field, QVariant(text));
}

bool RecordSet::store(int row, int field, const QVariant& value)
{
    return Data::store(*this, row, field, Cell(value), &value);
}

bool RecordSet::Data::store(RecordSet& s, int row, int field, Cell cell, const QVariant* value)
{
    Data* const d = s.d.get();
    Row* r = s.rowAt(row);
    Cell& slot = r->values[size_t(field)];
    // An edit that changes nothing succeeds without hooks, signals or a pending change, which also
    // ends chains of hooks that set each other's fields to the same values.
    if (slot.sameAs(cell))
        return true;
    // The change record is made for the first hook that is called.
    std::optional<FieldChange> change;
    // After the swap below `cell` holds the old value, so without a given value the new one has to
    // be copied beforehand.
    const Cell fresh = value ? Cell() : cell; // the new value once `cell` holds the old one
    const auto given = [&] { return value ? *value : fresh.toVariant(); };
    QString refusal;
    bool refused = false;
    s.callHooks(BeforeChange, field, [&](Hook& h) {
        // A hook of this sort is told row and field only and cannot refuse. It spares making the
        // change record with its two QVariants.
        if (h.seen) {
            h.seen(s, row, field);
            return true;
        }
        if (!change)
            change.emplace(FieldChange{row, field, d->fields[field].name, slot.toVariant(), given()});
        const Verdict v = h.validator(s, *change);
        if (v.accepted())
            return true;
        refused = true;
        refusal = v.message();
        return false;
    });
    if (refused)
        return s.refuse(refusal);

    // Has to come before the swap, which overwrites what is to be kept.
    r->keepOriginal();
    Cell& stored = r->values[size_t(field)];
    stored.swap(cell); // `cell` now holds the old value
    // A change in a runtime field alone leaves the row as it is, as there is nothing to write. An
    // inserted or already modified row keeps its state and is counted already.
    if (!d->fields[field].runtime && r->state == RowState::Unchanged) {
        r->state = RowState::Modified;
        s.setPending(+1);
    }
    // The hooks may have moved the row, so listeners get its present place, or -1 for the
    // after-change hooks if it is no longer shown.
    const int shown = d->view.value(row) == r ? row : s.viewIndex(r);
    if (change)
        change->row = shown;
    // The row is neither sorted nor filtered anew after a change, so it does not vanish or jump
    // away while it is being edited.
    if (shown >= 0)
        s.noteValueChanged(shown, field);
    s.callHooks(AfterChange, field, [&](Hook& h) {
        if (h.seen) {
            h.seen(s, shown, field);
            return true;
        }
        if (!change)
            change.emplace(FieldChange{shown, field, d->fields[field].name, cell.toVariant(), given()});
        h.change(s, *change);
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
    // Counted here and in removeHook, which must agree, or callHooks would skip the field names
    // and miss hooks.
    if (!h->fields.isEmpty())
        ++d->namedHooks;
    // Ids grow and hooks are added at the end, which gives the list the order that callHooks
    // searches by.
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

int RecordSet::beforeChangeSeen(const QStringList& fields, ChangeSeen seen)
{
    // No way to refuse: such a hook sees the field while it still holds the old value, for
    // instance to note it down.
    return addHook(BeforeChange, fields, false, [&](Hook& h) { h.seen = std::move(seen); });
}

int RecordSet::afterChangeSeen(const QStringList& fields, ChangeSeen seen, bool reentrant)
{
    return addHook(AfterChange, fields, reentrant, [&](Hook& h) { h.seen = std::move(seen); });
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
            if ((*it)->removed)
                return; // removed during a walk already
            (*it)->removed = true;
            if (!(*it)->fields.isEmpty())
                --d->namedHooks;
            if (d->walks > 0)
                d->removedInWalk = true;
            else
                d->hooks.erase(it);
            return;
        }
    }
}

// --- sort, filter, locate -----------------------------------------------------------

void RecordSet::rebuildView(Row* keep)
{
    d->view.clear();
    // Always starts from the order of reading and insertion, so clearing the sort keys brings that
    // order back.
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
        // A key whose field is not in the present fields is passed over, as the sort outlives the
        // query it was set for.
        if (i >= 0)
            keys << qMakePair(i, k.ascending);
    }
    if (!keys.isEmpty()) {
        // Stable, so rows equal in all keys keep the order they were read in. The first key that
        // differs decides.
        std::stable_sort(d->view.begin(), d->view.end(), [&](const Row* a, const Row* b) {
            for (const auto& k : keys) {
                const int c = compareCells(d->fields[k.first].type, a->values[size_t(k.first)],
                                           b->values[size_t(k.first)]);
                if (c != 0)
                    return k.second ? c < 0 : c > 0;
            }
            return false;
        });
    }
    // If the row to keep is no longer visible, the first row takes over; -1 remains only for an
    // empty view.
    d->current = keep ? int(d->view.indexOf(keep)) : -1;
    if (d->current < 0 && !d->view.isEmpty())
        d->current = 0;
}

void RecordSet::placeRows(const std::function<void()>& change)
{
    // The row and not its number is remembered, so that the user stays on the same record while
    // its place changes. `change` must not destroy it.
    Row* keep = d->current >= 0 ? d->view.value(d->current) : nullptr;
    const int oldCurrent = d->current;
    flushBatch();
    Q_EMIT layoutAboutToChange();
    change();
    rebuildView(keep);
    Q_EMIT layoutChanged();
    // The same record in another place is announced as well, since listeners go by the number.
    if (d->current != oldCurrent)
        noteCurrentChanged();
}

void RecordSet::sort(const QList<SortKey>& keys)
{
    for (const SortKey& k : keys) {
        requireField(k.field);
    }
    // The rest is read first: sorting part of the result would put rows fetched later in the wrong
    // light.
    fetchAll();
    placeRows([&] { d->sort = keys; });
}

QList<SortKey> RecordSet::sortKeys() const
{
    return d->sort;
}

void RecordSet::setFilter(Filter filter)
{
    // A filter must see all rows; taking it away needs no reading.
    if (filter)
        fetchAll();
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
        // A wanted text is not put through convertValue, which would refuse one longer than the
        // field. Here that is no error, it is merely not found.
        if (d->fields[i].type == FieldType::Text) {
            if (!isNullField(values[k]))
                want = plainText(values[k]);
        } else if (!convertValue(d->fields[i], values[k], want, true).isEmpty()) {
            return -1; // not a value this field can hold
        }
        indexes << i;
        wanted << want;
    }
    fetchAll();
    const Qt::CaseSensitivity cs =
        options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; row < d->view.size(); ++row) {
        const Row* r = d->view[row];
        bool match = true;
        for (int k = 0; match && k < indexes.size(); ++k) {
            const QVariant have = r->values[size_t(indexes[k])].toVariant();
            const QVariant& want = wanted[k];
            // NULL is found by NULL only; an empty text does not match it.
            if (isNullField(want) || isNullField(have))
                match = isNullField(want) && isNullField(have);
            else if (d->fields[indexes[k]].type == FieldType::Text)
                match = options.testFlag(LocateOption::PartialKey) ? have.toString().startsWith(want.toString(), cs)
                                                                   : have.toString().compare(want.toString(), cs) == 0;
            else
                match = sameValue(have, want);
        }
        if (match) {
            // The row found becomes the current one. When nothing is found the current row stays
            // where it was.
            setCurrentRow(row);
            return row;
        }
    }
    return -1;
}

int RecordSet::firstEmptyRow(const QString& field) const
{
    // Looks only at visible rows already read and fetches none, unlike locate().
    const int f = requireField(field);
    if (d->fields[f].type == FieldType::Binary)
        return d->view.isEmpty() ? -1 : 0; // a binary field reads as no text
    for (int row = 0; row < d->view.size(); ++row)
        if (d->view[row]->values[size_t(f)].readsEmpty())
            return row;
    return -1;
}

// --- pending changes and saving -----------------------------------------------------------

bool RecordSet::hasPendingChanges() const
{
    return d->open && d->pending > 0;
}

void RecordSet::writeChanges()
{
    // Writes to the database but leaves all row states alone, so a caller with a transaction of
    // its own can still undo everything. acceptChanges() is to follow once the outcome is certain.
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
    // Keys and guards together are what a record is looked for by; the keys alone tell whether it
    // can be looked for at all.
    QList<int> finders = keys;
    for (const QString& g : std::as_const(d->guardFields))
        finders << storedField(g);

    const auto where = [&](const Row& r) {
        for (int i : keys) {
            // An inserted row whose key the database assigned still has NULL here after saving,
            // and a condition on it would find nothing. Such a row has to be read again first.
            if (isNullField(r.originalValue(i)))
                throw RecordSetError(
                    QStringLiteral("表[%1]中的新记录须重新读取后才能再修改或删除！").arg(table));
        }
        db::Values w;
        for (int i : finders)
            w << qMakePair(d->fields[i].sourceColumn, r.originalValue(i));
        return w;
    };
    const auto expectOne = [&](int hits, const Row& r) {
        // Exactly one record must be hit. None means that key or guards no longer match what was
        // read; more than one means that the key fields are not unique. The exception leaves
        // before the commit below.
        if (hits == 1)
            return;
        QStringList key;
        for (int i : keys)
            key << plainText(r.originalValue(i));
        const QString text = hits == 0 ? QStringLiteral("表[%1]中关键字为[%2]的记录已被他人修改或删除！")
                                       : QStringLiteral("表[%1]中关键字为[%2]的记录不止一条！");
        throw db::DbError(text.arg(table, key.join(u',')));
    };

    db::Database& db = *d->db;
    db::Transaction tx(db);
    // Deletions come first, then updates, then insertions, so a new row may take over the key of
    // one deleted in the same save.
    for (const auto& r : d->rows) {
        if (r->state == RowState::Deleted)
            expectOne(db.deleteRows(table, where(*r)), *r);
    }
    for (const auto& r : d->rows) {
        if (r->state != RowState::Modified)
            continue;
        db::Values set;
        for (int i = 0; i < d->fields.size(); ++i) {
            // Only columns that differ from what was read are sent, so changes others made to the
            // remaining columns are not overwritten.
            if (isStored(i) && !r->values[size_t(i)].sameAs((*r->original())[size_t(i)]))
                set << qMakePair(d->fields[i].sourceColumn, r->values[size_t(i)].toVariant());
        }
        // A row changed and changed back has nothing to write and is not even looked for.
        if (!set.isEmpty())
            expectOne(db.updateRows(table, set, where(*r)), *r);
    }
    for (const auto& r : d->rows) {
        if (r->state != RowState::Inserted)
            continue;
        // NULL columns are left to the table's defaults, except the guards:
        // the row must hold what the next update of it will look for. A NULL
        // key is the database's to assign (an identity column).
        db::Values values;
        for (int i = 0; i < d->fields.size(); ++i) {
            const bool isNull = r->values[size_t(i)].isNull();
            if (isStored(i) && (!isNull || (finders.contains(i) && !keys.contains(i))))
                values << qMakePair(d->fields[i].sourceColumn, r->values[size_t(i)].toVariant());
        }
        // All columns are left to their defaults, and an insert needs a statement of its own for
        // that.
        if (values.isEmpty())
            db.exec(QStringLiteral("insert into %1 default values").arg(table));
        else
            db.insertRow(table, values);
    }
    tx.commit();
}

void RecordSet::acceptChanges()
{
    // It may point at one of the deleted rows about to be destroyed.
    d->lastRead = nullptr;
    std::erase_if(d->rows, [](const auto& r) { return r->state == RowState::Deleted; });
    for (const auto& r : d->rows) {
        // Without kept values the present ones serve as the originals. The view needs no change,
        // because deleted rows had left it already.
        r->saved.reset();
        r->state = RowState::Unchanged;
    }
    setPending(-d->pending);
}

void RecordSet::rejectChanges()
{
    if (!d->open || d->pending == 0)
        return;
    Row* keep = d->current >= 0 ? d->view.value(d->current) : nullptr;
    // An inserted row is about to be destroyed, so it must not be looked for afterwards.
    if (keep && keep->state == RowState::Inserted)
        keep = nullptr;
    const int oldCurrent = d->current;
    flushBatch();
    Q_EMIT layoutAboutToChange();
    std::erase_if(d->rows, [](const auto& r) { return r->state == RowState::Inserted; });
    for (const auto& r : d->rows) {
        if (r->state == RowState::Modified && r->saved) {
            for (int i = 0; i < d->fields.size(); ++i) {
                // Runtime fields keep their present values, as they were never among the changes
                // to be saved.
                if (!d->fields[i].runtime)
                    r->values[size_t(i)] = (*r->saved)[size_t(i)];
            }
        }
        r->state = RowState::Unchanged;
    }
    rebuildView(keep);
    Q_EMIT layoutChanged();
    if (d->current != oldCurrent || !keep)
        noteCurrentChanged();
    setPending(-d->pending);
}

bool RecordSet::save(bool quiet)
{
    // Inside an outer transaction a later rollback would undo the writes after the rows had been
    // marked as saved. The caller has to do the two steps at the right moments.
    if (d->db && d->db->transactionDepth() > 0)
        throw RecordSetError(QStringLiteral("事务中不能调用save()，请用writeChanges()和acceptChanges()！"));
    d->lastError.clear();
    QString error;
    // Unlike writeChanges(), failures end here as a message and lastError. The rows keep their
    // states, so the user can correct them and save again.
    try {
        writeChanges();
    } catch (const db::DbError& e) {
        error = e.message();
    } catch (const RecordSetError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = db::failureText(e);
    }
    if (!error.isEmpty()) {
        d->lastError = error;
        if (d->ui)
            d->ui->message(QStringLiteral("提示："), QStringLiteral("保存失败！原因：") + error, MsgIcon::Warning);
        return false;
    }
    acceptChanges();
    // `quiet` suppresses the message of success only; a failure is always shown when there is
    // someone to show it to.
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
    return m_row->values[size_t(index(field))].toVariant();
}

QVariant RecordRow::value(int field) const
{
    if (!m_row)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    // Called for its range check alone; it throws for a field that does not exist.
    m_set->fieldAt(field);
    return m_row->values[size_t(field)].toVariant();
}

QVariant RecordRow::originalValue(const QString& field) const
{
    return m_row->originalValue(index(field));
}

bool RecordRow::isNull(const QString& field) const
{
    return isNull(index(field)); // no QVariant made of the cell
}

bool RecordRow::isNull(int field) const
{
    if (!m_row)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    m_set->fieldAt(field);
    return m_row->values[size_t(field)].isNull();
}

db::CellValue RecordRow::cell(int field) const
{
    if (!m_row)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    m_set->fieldAt(field);
    // The value may refer to the cell's own bytes, so it is to be used before the row changes.
    return m_row->values[size_t(field)].view();
}

namespace {

// Each of `fields`' cells of a row (`values`, `count` of them) in turn; a
// field out of range goes to `outOfRange`, which throws.
template <class Cells, class Each, class OutOfRange>
void eachFieldCell(int count, const Cells* values, const std::vector<int>& fields, Each&& each, OutOfRange&& outOfRange)
{
    for (const int field : fields) {
        if (field < 0 || field >= count) [[unlikely]]
            outOfRange(field);
        each(values[size_t(field)]);
    }
}

} // namespace

void RecordRow::writeCells(const std::vector<int>& fields, db::CellValue* out) const
{
    if (!m_row)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    // `out` needs room for one value per entry of `fields`, in that order. The error function
    // passes the bad number to fieldAt, which throws its usual message.
    eachFieldCell(
        m_set->fieldCount(), m_row->values.data(), fields, [&](const auto& cell) { *out++ = cell.view(); },
        [this](int field) { m_set->fieldAt(field); });
}

void RecordRow::writeNulls(const std::vector<int>& fields, char* out) const
{
    if (!m_row)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    eachFieldCell(
        m_set->fieldCount(), m_row->values.data(), fields, [&](const auto& cell) { *out++ = cell.isNull() ? 1 : 0; },
        [this](int field) { m_set->fieldAt(field); });
}

void RecordRow::writeChangedCells(const std::vector<int>& fields, db::CellValue* out, const RecordRow& before,
                                  char* alike) const
{
    // Cells are compared by position, so both rows must belong to the same set.
    if (!m_row || !before.m_row || before.m_set != m_set)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    const int count = m_set->fieldCount();
    const auto* values = m_row->values.data();
    const auto* previous = before.m_row->values.data();
    for (const int field : fields) {
        if (field < 0 || field >= count) [[unlikely]]
            m_set->fieldAt(field); // throws
        const Cell& cell = values[size_t(field)];
        const bool same = cell.heldAlike(previous[size_t(field)]);
        *alike++ = same ? 1 : 0;
        // An unchanged cell leaves its place in `out` as it was: the caller is to hold the values
        // written for `before` there. The pointer moves on regardless, to stay in step with
        // `fields`.
        if (!same)
            *out = cell.view();
        ++out;
    }
}

bool RecordRow::textEquals(int field, QStringView text, Qt::CaseSensitivity cs) const
{
    if (!m_row)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    m_set->fieldAt(field);
    const Cell& c = m_row->values[size_t(field)];
    // NULL equals the empty text here, whereas locate() tells the two apart.
    if (c.isNull())
        return text.isEmpty();
    char16_t buffer[Cell::ShortLength];
    if (const std::optional<QStringView> v = c.textView(buffer))
        return v->compare(text, cs) == 0;
    // A cell that holds no text, such as a number, is compared by what QVariant writes for it.
    return QStringView(c.toVariant().toString()).compare(text, cs) == 0;
}

bool RecordRow::isBlank(const QString& field) const
{
    return isBlank(index(field));
}

bool RecordRow::isBlank(int field) const
{
    TextBuffer buffer;
    // NULL, an empty text and one of blanks only all count as blank.
    return textView(field, buffer).trimmed().isEmpty();
}

QStringView RecordRow::textView(const QString& field, TextBuffer& buffer) const
{
    return textView(index(field), buffer);
}

QStringView RecordRow::textView(int field, TextBuffer& buffer) const
{
    if (isNull(field)) // refuses a missing row or field
        return {};
    // A text field's text is the cell's own (see text()).
    const FieldType type = m_set->fieldAt(field).type;
    // Numbers and binary fields are left out because their text has to be made: a decimal with the
    // places of its scale, binary as nothing.
    if (type != FieldType::Decimal && type != FieldType::Integer && type != FieldType::Binary)
        if (const std::optional<QStringView> v = m_row->values[size_t(field)].textView(buffer.chars))
            return *v;
    // The string is parked in the buffer so that the view has something to point at; the buffer
    // must outlive the view.
    buffer.spare = text(field);
    return buffer.spare;
}

bool RecordRow::flag(int field) const
{
    // NULL and every other text than "T" are false.
    return textEquals(field, u"T");
}

QString RecordRow::text(const QString& field) const
{
    return text(index(field));
}

QString RecordRow::text(int field) const
{
    if (!m_row)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    const RecordField& f = m_set->fieldAt(field);
    const Cell& c = m_row->values[size_t(field)];
    if (c.isNull())
        return {};
    switch (f.type) {
    case FieldType::Decimal: {
        const Decimal d = c.decimal();
        // Written with all the places of the scale: 12.5 in a field of scale 2 gives "12.50". The
        // display format is not considered, see displayText().
        return f.scale >= 0 ? d.toString(f.scale) : d.toString();
    }
    case FieldType::Integer:
        return QString::number(c.kind() == Cell::Int ? c.integer() : c.toVariant().toLongLong());
    case FieldType::Binary:
        return {};
    default:
        return c.kind() == Cell::Short || c.kind() == Cell::Wide ? c.text() : plainText(c.toVariant());
    }
}

Decimal RecordRow::decimal(const QString& field) const
{
    return decimal(index(field));
}

Decimal RecordRow::decimal(int field) const
{
    if (!m_row)
        throw RecordSetError(QStringLiteral("没有当前行！"));
    m_set->fieldAt(field);
    const Cell& c = m_row->values[size_t(field)];
    if (c.kind() == Cell::Dec)
        return c.decimal();
    // Whole numbers are answered from the cell as well; other values go through a QVariant, and
    // NULL gives a default Decimal.
    if (c.kind() == Cell::Int)
        return Decimal(c.integer());
    const QVariant v = c.toVariant();
    if (isNullField(v))
        return {};
    if (holdsDecimal(v))
        return v.value<Decimal>();
    return Decimal::fromVariant(v);
}

qint64 RecordRow::integer(const QString& field) const
{
    const QVariant v = value(field);
    // NULL reads as 0, so ask isNull() where the difference matters.
    if (isNullField(v))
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
    // A field that holds its date as text is read by the stored form; the looser formats accepted
    // on entry are not tried.
    return db::parseStoredDateTime(v);
}

bool RecordRow::flag(const QString& field) const
{
    return flag(index(field));
}

QByteArray RecordRow::bytes(const QString& field) const
{
    return value(field).toByteArray();
}

QString RecordRow::displayText(int field) const
{
    // What a grid shows: the display format applies here, where text() goes by the scale alone.
    return formatFieldValue(m_set->fieldAt(field), value(field));
}

} // namespace lc
