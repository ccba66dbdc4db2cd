/*
 * Builds a dictionary of tables and columns from text or from a pair of database tables, checks
 * it, fingerprints it and writes it back. Both ways of reading pass each finished table to add,
 * which refuses a repeated name or ID and keeps the list in ID order. Look-ups, checksum and
 * writing walk that one list. Reading does not run validate, so a caller that relies on keys and
 * widths has to call it afterwards.
 */
#include "core/schema/SchemaDictionary.h"

#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "platform/IoFailure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace lc::schema {

QString ColumnDef::typeText() const
{
    // A scale without a width is left out, since the brackets cannot express it.
    if (width && scale)
        return QStringLiteral("%1(%2,%3)").arg(type).arg(*width).arg(*scale);
    if (width)
        return QStringLiteral("%1(%2)").arg(type).arg(*width);
    return type;
}

QStringList TableDef::keyColumns() const
{
    // The names keep the order of the columns, so moving a column in the dictionary also moves it
    // within the key.
    QStringList keys;
    for (const ColumnDef& c : columns)
        if (!c.allowNull)
            keys << c.name;
    return keys;
}

const ColumnDef* TableDef::column(const QString& n) const
{
    // The pointer leads into this table's own list and holds only while that list is unchanged;
    // null means no such column.
    for (const ColumnDef& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

namespace {

// Takes T or F in either case and refuses everything else, an empty value included; where is the
// source and line put before the message.
bool parseFlag(const QString& value, const QString& where)
{
    if (value.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0)
        return false;
    throw SchemaError(QStringLiteral("%1: 标志只能是T或F，而不是“%2”").arg(where, value));
}

void parseType(const QString& text, ColumnDef& c, const QString& where)
{
    // The name may hold blanks between words, and its lazy match leaves those before the bracket
    // out. "numeric(16, 4)" gives numeric, 16 and 4; "int" matches with both numbers absent, which
    // leaves width and scale unset.
    static const QRegularExpression re(
        QStringLiteral("^([A-Za-z][A-Za-z ]*?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        throw SchemaError(QStringLiteral("%1: 无法识别的类型“%2”").arg(where, text));
    // Lower case is what the type comparisons elsewhere expect, such as isIdentity and the width
    // check in validate.
    c.type = m.captured(1).toLower();
    if (!m.captured(2).isEmpty())
        c.width = m.captured(2).toInt();
    if (!m.captured(3).isEmpty())
        c.scale = m.captured(3).toInt();
}

} // namespace

SchemaDictionary SchemaDictionary::parse(const QString& text, const QString& sourceName)
{
    SchemaDictionary dict;
    // Empty until the first heading; afterwards it holds the table whose lines are being read.
    std::optional<TableDef> current;
    bool inColumns = false;
    QSet<QString> seenKeys;

    // Closes the table being read, if there is one. The ID is looked for among the keys seen,
    // because an ID left out would otherwise pass as the default 0.
    auto finish = [&]() {
        if (!current)
            return;
        if (!seenKeys.contains(QStringLiteral("id")))
            throw SchemaError(QStringLiteral("%1: 表%2没有ID").arg(sourceName, current->name));
        dict.add(std::move(*current));
        // Moving from the optional leaves it engaged, so it is emptied explicitly; a further
        // finish then does nothing.
        current.reset();
    };

    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return of files with Windows line ends.
        const QString line = lines[i].trimmed();
        const QString where = QStringLiteral("%1:%2").arg(sourceName).arg(i + 1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // The previous table ends where the next heading starts, so its own errors are
            // reported before those of the new heading.
            finish();
            if (!line.endsWith(u']'))
                throw SchemaError(QStringLiteral("%1: 表头应为[表名]").arg(where));
            current.emplace();
            current->name = line.mid(1, line.size() - 2).trimmed();
            inColumns = false;
            // Keys are counted per table; without this the next table's ID would be refused as
            // repeated.
            seenKeys.clear();
            continue;
        }
        if (!current)
            throw SchemaError(QStringLiteral("%1: 第一个表头[表名]之前不能有内容").arg(where));
        if (line.compare(QLatin1String("columns:"), Qt::CaseInsensitive) == 0) {
            // From here to the next heading each line is read as a column, so the table's keys
            // have to come before this line.
            inColumns = true;
            continue;
        }
        if (!inColumns) {
            const int eq = line.indexOf(u'=');
            if (eq < 0)
                throw SchemaError(QStringLiteral("%1: 应为“键 = 值”").arg(where));
            const QString key = line.left(eq).trimmed();
            const QString value = line.mid(eq + 1).trimmed();
            const QString k = key.toLower();
            // Compared in lower case, so "ID" and "id" in one table count as a repetition.
            if (seenKeys.contains(k))
                throw SchemaError(QStringLiteral("%1: 键%2重复").arg(where, key));
            seenKeys.insert(k);
            if (k == QLatin1String("id")) {
                bool ok = false;
                current->id = value.toInt(&ok);
                if (!ok)
                    throw SchemaError(QStringLiteral("%1: ID必须是整数").arg(where));
            } else if (k == QLatin1String("displayname")) {
                current->displayName = value;
            } else if (k == QLatin1String("istype")) {
                current->isType = value;
            } else if (k == QLatin1String("isuse")) {
                current->isUse = parseFlag(value, where);
            } else if (k == QLatin1String("isexecute")) {
                current->isExecute = parseFlag(value, where);
            } else if (k == QLatin1String("isend")) {
                current->isEnd = parseFlag(value, where);
            } else if (k == QLatin1String("updownflag")) {
                current->upDownFlag = value;
            } else if (k == QLatin1String("billname")) {
                current->billName = value;
            } else {
                throw SchemaError(QStringLiteral("%1: 未知的键%2").arg(where, key));
            }
            continue;
        }
        // Empty fields are kept, so "A | int | null | | note" has five, with an empty default and
        // the note in its place. A further bar inside the note makes a sixth field and is refused.
        const QStringList f = line.split(u'|');
        if (f.size() < 3 || f.size() > 5)
            throw SchemaError(QStringLiteral("%1: 列应为“名称 | 类型 | null或not null | 默认值 | 说明”").arg(where));
        ColumnDef c;
        // Positions follow the order of the lines, from 1: with two columns already read, the next
        // gets 3.
        c.xh = int(current->columns.size()) + 1;
        c.name = f[0].trimmed();
        parseType(f[1], c, where);
        // Inner runs of blanks shrink to one, so "NOT   NULL" is accepted as well.
        const QString nullness = f[2].simplified().toLower();
        if (nullness == QLatin1String("null"))
            c.allowNull = true;
        else if (nullness == QLatin1String("not null"))
            c.allowNull = false;
        else
            throw SchemaError(QStringLiteral("%1: 第三栏只能是null或not null").arg(where));
        if (f.size() > 3)
            c.defaultClause = f[3].trimmed();
        if (f.size() > 4)
            c.remark = f[4].trimmed();
        current->columns << c;
    }
    // No heading follows the last table, so it is closed here; text without tables gives an empty
    // dictionary.
    finish();
    return dict;
}

SchemaDictionary SchemaDictionary::loadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SchemaError(QStringLiteral("无法读取数据字典文件%1：%2").arg(path, fileFailureText(f)));
    // Only the file name, without its folder, goes into the messages.
    return parse(QString::fromUtf8(f.readAll()), QFileInfo(path).fileName());
}

SchemaDictionary SchemaDictionary::loadFolder(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists())
        throw SchemaError(QStringLiteral("数据字典目录%1不存在").arg(folder));
    SchemaDictionary dict;
    // The name order decides which of two clashing files is reported; the tables end up in ID
    // order either way. A folder without such files gives an empty dictionary.
    const QStringList files = dir.entryList({QStringLiteral("*.schema")}, QDir::Files, QDir::Name);
    for (const QString& f : files)
        dict.merge(loadFile(dir.filePath(f)));
    return dict;
}

void SchemaDictionary::add(TableDef t)
{
    if (t.name.isEmpty())
        throw SchemaError(QStringLiteral("表名为空"));
    // Both checks run over the whole list before anything is inserted, so a refused table leaves
    // the dictionary as it was.
    for (const TableDef& e : m_tables) {
        if (e.name.compare(t.name, Qt::CaseInsensitive) == 0)
            throw SchemaError(QStringLiteral("表%1重复定义").arg(t.name));
        if (e.id == t.id)
            throw SchemaError(QStringLiteral("表%1与表%2的ID都是%3").arg(e.name, t.name).arg(t.id));
    }
    // Finds the first table with a greater ID and inserts before it: 20 goes between 10 and 30.
    // This keeps the list sorted without sorting it again.
    const auto pos = std::upper_bound(m_tables.begin(), m_tables.end(), t.id,
                                      [](int id, const TableDef& e) { return id < e.id; });
    m_tables.insert(pos, std::move(t));
}

void SchemaDictionary::merge(const SchemaDictionary& other)
{
    // Tables go in one by one, so when one is refused, those before it have already been added.
    for (const TableDef& t : other.m_tables)
        add(t);
}

const TableDef* SchemaDictionary::table(const QString& name) const
{
    for (const TableDef& t : m_tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

void SchemaDictionary::validate() const
{
    // Lower-case names suffice because parse and fromDatabase both lower the type they read.
    static const QSet<QString> needWidth = {QStringLiteral("varchar"), QStringLiteral("char"),
                                            QStringLiteral("nvarchar"), QStringLiteral("nchar")};
    for (const TableDef& t : m_tables) {
        if (!db::Dialect::isPlainIdentifier(t.name) || db::Dialect::isReservedWord(t.name))
            throw SchemaError(QStringLiteral("表名%1不合法").arg(t.name));
        if (t.columns.isEmpty())
            throw SchemaError(QStringLiteral("表%1没有列").arg(t.name));
        // The primary key is made of the not null columns, so a table without one would have no
        // key.
        if (t.keyColumns().isEmpty())
            throw SchemaError(QStringLiteral("表%1没有not null列，无法建立主键").arg(t.name));
        QSet<QString> names;
        for (const ColumnDef& c : t.columns) {
            const QString where = t.name + u'.' + c.name;
            if (!db::Dialect::isPlainIdentifier(c.name) || db::Dialect::isReservedWord(c.name))
                throw SchemaError(QStringLiteral("列名%1不合法").arg(where));
            // Names differing only in case count as the same, since column finds just the first of
            // them.
            if (names.contains(c.name.toLower()))
                throw SchemaError(QStringLiteral("列%1重复").arg(where));
            names.insert(c.name.toLower());
            if (needWidth.contains(c.type) && !c.width)
                throw SchemaError(QStringLiteral("列%1缺少宽度").arg(where));
            // Both numbers are required, and the scale may equal the precision: numeric(4,4)
            // passes, numeric(4,5) and numeric(16) do not.
            if ((c.type == QLatin1String("numeric") || c.type == QLatin1String("decimal"))
                && (!c.width || !c.scale || *c.scale > *c.width))
                throw SchemaError(QStringLiteral("列%1的numeric需要精度和小数位").arg(where));
            if (c.isIdentity() && c.allowNull)
                throw SchemaError(QStringLiteral("自增列%1必须是not null").arg(where));
        }
    }
}

QString SchemaDictionary::checksum() const
{
    // Tables are hashed in ID order, so splitting them differently over files leaves the sum
    // unchanged, while reordering columns changes it. Any change to the row formats below changes
    // the sum of every dictionary that has tables.
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const TableDef& t : m_tables) {
        // The texts go in through one arg call, so a place marker inside one of them is not filled
        // in by the next.
        h.addData(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9\n")
                      .arg(t.id)
                      .arg(t.name, t.displayName, t.isType, QString(t.isUse ? u'T' : u'F'),
                           QString(t.isExecute ? u'T' : u'F'), QString(t.isEnd ? u'T' : u'F'), t.upDownFlag,
                           t.billName)
                      .toUtf8());
        for (const ColumnDef& c : t.columns)
            h.addData(QStringLiteral("  %1|%2|%3|%4|%5|%6\n")
                          .arg(c.xh)
                          .arg(c.name, c.typeText(), QString(c.allowNull ? u'T' : u'F'), c.defaultClause,
                               c.remark)
                          .toUtf8());
    }
    return QString::fromLatin1(h.result().toHex());
}

SchemaDictionary SchemaDictionary::fromDatabase(db::Database& db, const QString& tableTable,
                                                const QString& columnTable)
{
    // A table name cannot be bound as a parameter, so it goes through checkedIdentifier before
    // being put into the statement.
    const QString zb = db::Dialect::checkedIdentifier(tableTable);
    const QString mx = db::Dialect::checkedIdentifier(columnTable);
    const bool hasIsUse = db.column(zb, QStringLiteral("IsUse")).has_value();
    // Tables are gathered by lower-case name for the column rows to find, while order remembers
    // their sequence. A name listed twice stands twice in order, and add refuses it the second
    // time.
    QHash<QString, TableDef> byName;
    QList<QString> order;
    {
        db::Query q = db.query(QStringLiteral("select * from %1 order by ID").arg(zb));
        while (q.next()) {
            TableDef t;
            t.name = q.text(QStringLiteral("TableName"));
            t.id = int(q.integer(QStringLiteral("ID")));
            t.displayName = q.text(QStringLiteral("DisplayName"));
            t.isType = q.text(QStringLiteral("IsType"));
            t.isUse = hasIsUse ? q.text(QStringLiteral("IsUse")) == QLatin1String("T") : true;
            t.isExecute = q.text(QStringLiteral("IsExecute")) == QLatin1String("T");
            t.isEnd = q.text(QStringLiteral("IsEnd")) == QLatin1String("T");
            t.upDownFlag = q.text(QStringLiteral("UpDownFlag"));
            t.billName = q.text(QStringLiteral("BillName"));
            order << t.name.toLower();
            byName.insert(t.name.toLower(), t);
        }
    }
    {
        db::Query q = db.query(QStringLiteral("select * from %1 order by TableName, XH").arg(mx));
        while (q.next()) {
            auto it = byName.find(q.text(QStringLiteral("TableName")).toLower());
            // Column rows whose table has no row in the first table are passed over.
            if (it == byName.end())
                continue;
            ColumnDef c;
            c.xh = int(q.integer(QStringLiteral("XH")));
            c.name = q.text(QStringLiteral("MC"));
            c.type = q.text(QStringLiteral("LX")).trimmed().toLower();
            // NULL stays an unset width rather than 0, which validate and typeText tell apart.
            if (!q.isNull(QStringLiteral("KD")))
                c.width = int(q.integer(QStringLiteral("KD")));
            if (!q.isNull(QStringLiteral("XSW")))
                c.scale = int(q.integer(QStringLiteral("XSW")));
            // Anything but F allows nulls, whereas the table flags above are true only for T.
            c.allowNull = q.text(QStringLiteral("AllowNull")) != QLatin1String("F");
            c.defaultClause = q.text(QStringLiteral("MR"));
            c.remark = q.text(QStringLiteral("SM"));
            it->columns << c;
        }
    }
    SchemaDictionary dict;
    for (const QString& n : order) {
        TableDef t = byName.value(n);
        // The query sorts by the table name as spelled, but rows are matched regardless of case.
        // Rows of one table spelled in two ways can thus arrive as 1, 3, 2, and sorting puts them
        // back in order.
        std::sort(t.columns.begin(), t.columns.end(),
                  [](const ColumnDef& a, const ColumnDef& b) { return a.xh < b.xh; });
        dict.add(std::move(t));
    }
    return dict;
}

void SchemaDictionary::writeToDatabase(db::Database& db, const QString& tableTable,
                                       const QString& columnTable, bool withIsUse) const
{
    // The order here has to match the values in row below, which are paired with it by position.
    QStringList zbCols = {QStringLiteral("TableName"),  QStringLiteral("IsType"),   QStringLiteral("IsExecute"),
                          QStringLiteral("IsEnd"),      QStringLiteral("UpDownFlag"), QStringLiteral("BillName"),
                          QStringLiteral("DisplayName"), QStringLiteral("ID")};
    if (withIsUse)
        zbCols.insert(2, QStringLiteral("IsUse"));
    db::RowInserter zb(db, tableTable, zbCols);
    db::RowInserter mx(db, columnTable,
                       {QStringLiteral("TableName"), QStringLiteral("XH"), QStringLiteral("MC"),
                        QStringLiteral("LX"), QStringLiteral("KD"), QStringLiteral("XSW"),
                        QStringLiteral("AllowNull"), QStringLiteral("MR"), QStringLiteral("SM")});
    auto flag = [](bool b) { return QString(b ? u'T' : u'F'); };
    for (const TableDef& t : m_tables) {
        QVariantList row = {t.name, t.isType, flag(t.isExecute), flag(t.isEnd), t.upDownFlag,
                            t.billName, t.displayName, t.id};
        // Index 2 is also where IsUse went into the column names; the two have to move together.
        if (withIsUse)
            row.insert(2, flag(t.isUse));
        zb.insert(row);
        for (const ColumnDef& c : t.columns) {
            // An unset width or scale is written as NULL, which fromDatabase reads back as unset.
            mx.insert({t.name, c.xh, c.name, c.type, c.width ? QVariant(*c.width) : QVariant(),
                       c.scale ? QVariant(*c.scale) : QVariant(), flag(c.allowNull), c.defaultClause,
                       c.remark});
        }
    }
}

} // namespace lc::schema
