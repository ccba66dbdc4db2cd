/*
 * Turns spreadsheet rows into target rows through a column map kept in the database. openSource
 * reads a sheet into an ImportSheet, which settles unique column names and drops blank rows;
 * importRows then resolves the map against those columns and the target's fields, converts cells
 * with importValue and hands the target one set of values per row. m_position is the cursor
 * between calls: it passes a row only once that row was appended or skipped, so a stopped import
 * resumes at the row that stopped it. A source must be open before importRows can do anything,
 * while the map can be edited before or after opening one. RecordSetImportTarget is the receiving
 * end for a RecordSet and adapts the values to the forms it passes to setValue.
 */
#include "core/ImportMap.h"

#include "core/Decimal.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>

namespace lc {

namespace {


QString fieldTitle(const ImportField& field) { return field.label.isEmpty() ? field.name : field.label; }

// The three texts go into one arg() call on purpose: chained calls would treat a "%3" inside the
// cell's own text as a placeholder.
QString refusal(const ImportField& field, const SheetCell& cell, const QString& what)
{
    return QStringLiteral("[%1]的值[%2]%3！").arg(fieldTitle(field), cell.text, what);
}

// "2024-03-14", "2024/3/14", "2024.3.14", "2024年3月14日", "20240314", each
// with an optional time "10:30" or "10:30:15".
std::optional<QDateTime> parseDateText(const QString& text)
{
    // Each separator is matched on its own, so mixed forms such as "2024-3/14" pass too. The
    // pattern is anchored at both ends, and any trailing text makes the whole value fail.
    static const QRegularExpression separated(QStringLiteral(
        "^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?"
        "(?:(?:\\s+|T)(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    QRegularExpressionMatch m = separated.match(text.trimmed());
    if (!m.hasMatch())
        m = compact.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime time(0, 0);
    // The last captured index is 3 for a bare date, 5 with "10:30" and 6 with "10:30:15". Below 5
    // the time stays at midnight, which is also what the eight-digit form gives, having three
    // groups only.
    if (m.lastCapturedIndex() >= 5 && !m.captured(4).isEmpty())
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // The patterns check only the shape; this refuses impossible values such as 2024-02-30 or
    // 25:00.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

std::optional<QTime> parseTimeText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // Missing seconds count as 0, so "9:05" gives 09:05:00. "24:00" fits the pattern but is not a
    // valid QTime and yields nullopt.
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    return t.isValid() ? std::optional<QTime>(t) : std::nullopt;
}

// Exact decimal of a number or numeric text; nullopt with *reason otherwise.
std::optional<Decimal> decimalOf(const SheetCell& cell, const ImportField& field, QString* reason)
{
    // Boolean and date cells are refused by type, before their text is looked at.
    if (cell.type != SheetCellType::Number && cell.type != SheetCellType::Text) {
        *reason = refusal(field, cell, QStringLiteral("不是有效的数字"));
        return std::nullopt;
    }
    // Both Decimal failures end here as a reason and nullopt, so callers need no try block for the
    // parsing, only for later conversions of the result.
    try {
        return Decimal::fromString(cell.text.trimmed());
    } catch (const DecimalOverflow&) {
        *reason = refusal(field, cell, QStringLiteral("超出允许范围"));
    } catch (const DecimalError&) {
        *reason = refusal(field, cell, QStringLiteral("不是有效的数字"));
    }
    return std::nullopt;
}

} // namespace

// ---- conversion ---------------------------------------------------------------

std::optional<QVariant> importValue(const SheetCell& cell, const ImportField& field, QString* reason)
{
    // Stands in for a null reason, so that the code below can write *reason without testing it.
    QString ignored;
    if (!reason)
        reason = &ignored;
    // Empty is a success for every field type, not a refusal. Callers must test the optional first
    // and isNull() second to tell the two apart.
    if (cell.isEmpty())
        return QVariant();
    if (cell.type == SheetCellType::Error) {
        *reason = refusal(field, cell, QStringLiteral("是Excel的错误值"));
        return std::nullopt;
    }

    switch (field.type) {
    case ImportFieldType::Text: {
        // Counts code points, not UTF-16 units: "𠮷野家" has size() 4 but counts as 3, so it fits a
        // maxLength of 3.
        if (field.maxLength > 0 && cell.text.toUcs4().size() > field.maxLength) {
            *reason = refusal(field, cell, QStringLiteral("超过了%1个字符").arg(field.maxLength));
            return std::nullopt;
        }
        // The text goes through untrimmed, unlike in the other field types.
        return cell.text;
    }
    case ImportFieldType::Integer: {
        const std::optional<Decimal> d = decimalOf(cell, field, reason);
        if (!d)
            return std::nullopt;
        // Normalizing comes first so that trailing zeros do not count as a fraction: "12.00" is
        // accepted as 12, "12.5" is refused.
        if (d->normalized().scale() > 0) {
            *reason = refusal(field, cell, QStringLiteral("不是整数"));
            return std::nullopt;
        }
        // A whole number can still be too large for 64 bits; that becomes a refusal of this cell
        // instead of an exception through the import.
        try {
            return QVariant::fromValue(d->toInt64());
        } catch (const DecimalError&) {
            *reason = refusal(field, cell, QStringLiteral("超出允许范围"));
            return std::nullopt;
        }
    }
    case ImportFieldType::Decimal: {
        const std::optional<Decimal> d = decimalOf(cell, field, reason);
        if (!d)
            return std::nullopt;
        if (field.scale < 0)
            return d->toVariant();
        // Bringing the value to the field's scale can fail even though parsing succeeded, so it
        // needs its own handler.
        try {
            return d->withScale(field.scale).toVariant();
        } catch (const DecimalError&) {
            *reason = refusal(field, cell, QStringLiteral("超出允许范围"));
            return std::nullopt;
        }
    }
    case ImportFieldType::Date:
    case ImportFieldType::DateTime: {
        std::optional<QDateTime> dt;
        // A Number cell leaves dt empty and is refused even if its digits look like a date:
        // 20240314 is accepted from a Text cell only.
        if (cell.type == SheetCellType::Date || cell.type == SheetCellType::DateTime || cell.type == SheetCellType::Text)
            dt = parseDateText(cell.text);
        if (!dt) {
            *reason = refusal(field, cell, QStringLiteral("不是有效的日期"));
            return std::nullopt;
        }
        // A Date field drops any time in the cell without complaint: "2024-03-14 10:30" gives
        // 2024-03-14.
        if (field.type == ImportFieldType::Date)
            return dt->date();
        return *dt;
    }
    case ImportFieldType::Time: {
        // From a DateTime cell only the part after the date is parsed: in "2024-03-14 10:30:15"
        // the date and its separator fill positions 0 to 10, so mid(11) gives "10:30:15". A
        // shorter text gives an empty string, which the pattern refuses.
        std::optional<QTime> t;
        if (cell.type == SheetCellType::Time || cell.type == SheetCellType::Text)
            t = parseTimeText(cell.text);
        else if (cell.type == SheetCellType::DateTime)
            t = parseTimeText(cell.text.mid(11));
        if (!t) {
            *reason = refusal(field, cell, QStringLiteral("不是有效的时间"));
            return std::nullopt;
        }
        return *t;
    }
    case ImportFieldType::Flag: {
        static const QStringList yes{QStringLiteral("T"), QStringLiteral("TRUE"), QStringLiteral("Y"),
                                     QStringLiteral("YES"), QStringLiteral("1"), QStringLiteral("是")};
        static const QStringList no{QStringLiteral("F"), QStringLiteral("FALSE"), QStringLiteral("N"),
                                    QStringLiteral("NO"), QStringLiteral("0"), QStringLiteral("否")};
        if (cell.type == SheetCellType::Boolean || cell.type == SheetCellType::Text || cell.type == SheetCellType::Number) {
            // The whole trimmed text has to equal a listed word, ignoring case. A number therefore
            // passes only when its text is exactly "1" or "0"; "2" or "1.0" falls through to the
            // refusal.
            const QString t = cell.text.trimmed();
            if (yes.contains(t, Qt::CaseInsensitive))
                return true;
            if (no.contains(t, Qt::CaseInsensitive))
                return false;
        }
        *reason = refusal(field, cell, QStringLiteral("不是有效的是否值"));
        return std::nullopt;
    }
    }
    // Every case above returns, so only a type value outside the enum gets here, and *reason is
    // then left as it was.
    return std::nullopt;
}

// ---- the column map -----------------------------------------------------------

ImportMap ImportMap::load(db::Database& db, const QString& importName, const QList<ImportField>& fields)
{
    ImportMap map;
    map.m_importName = importName;
    db::Query q = db.query(QStringLiteral("select XH,ZD,ZDMC,BL,XZ from GG_IMPORT where BBName=? order by XH"),
                           {importName});
    while (q.next()) {
        ImportMapItem item;
        item.xh = int(q.integer(QStringLiteral("XH")));
        item.field = q.text(QStringLiteral("ZD"));
        item.caption = q.text(QStringLiteral("ZDMC"));
        item.sheetColumn = q.text(QStringLiteral("BL"));
        // Anything other than "T", in either case and with spaces around it ignored, reads as
        // unselected.
        item.selected = q.text(QStringLiteral("XZ")).trimmed().compare(QStringLiteral("T"), Qt::CaseInsensitive) == 0;
        map.m_items.append(item);
    }
    // A map made here is not marked modified, so isModified() stays false until the user changes
    // something, although the table holds no rows for it.
    if (map.m_items.isEmpty()) {
        // Counts listed fields only, so hidden ones leave no gaps: visible, hidden, visible gives
        // XH 1 and 2.
        int xh = 0;
        for (const ImportField& field : fields) {
            if (!field.visible)
                continue;
            ImportMapItem item;
            item.xh = ++xh;
            item.field = field.name;
            item.caption = field.label;
            map.m_items.append(item);
        }
    }
    return map;
}

void ImportMap::setSheetColumn(int index, const QString& sheetColumn)
{
    // A bad index is ignored and does not mark the map as modified.
    if (index < 0 || index >= m_items.size())
        return;
    m_items[index].sheetColumn = sheetColumn;
    m_items[index].selected = !sheetColumn.isEmpty();
    m_modified = true;
}

// Leaves the sheet column alone. An item ticked without a column is harmless to an import, since
// importRows passes over it.
void ImportMap::setSelected(int index, bool selected)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_items[index].selected = selected;
    m_modified = true;
}

void ImportMap::selectAll()
{
    for (ImportMapItem& item : m_items)
        item.selected = true;
    m_modified = true;
}

// The chosen sheet columns are kept, so ticking an item again restores its assignment.
void ImportMap::unselectAll()
{
    for (ImportMapItem& item : m_items)
        item.selected = false;
    m_modified = true;
}

// Once an empty map has been saved, the next load() finds no stored rows and builds the default
// items again.
void ImportMap::clear()
{
    m_items.clear();
    m_modified = true;
}

// Deleting and reinserting share one transaction, so a failed insert cannot lose the stored map.
// Both messages are shown after tx has gone out of scope, so no transaction stays open while a
// dialog waits. On failure m_modified keeps its value and the edits stay in memory.
bool ImportMap::save(db::Database& db, Interaction& ui)
{
    try {
        db::Transaction tx(db);
        db.deleteRows(QStringLiteral("GG_IMPORT"), {{QStringLiteral("BBName"), m_importName}});
        for (const ImportMapItem& item : m_items) {
            // XH comes from the item and not from its position in the list, because load() sorts
            // by it. An empty sheet column is stored as null.
            db.insertRow(QStringLiteral("GG_IMPORT"),
                         {{QStringLiteral("BBName"), m_importName},
                          {QStringLiteral("XH"), item.xh},
                          {QStringLiteral("ZD"), item.field},
                          {QStringLiteral("ZDMC"), item.caption},
                          {QStringLiteral("BL"), item.sheetColumn.isEmpty() ? QVariant() : QVariant(item.sheetColumn)},
                          {QStringLiteral("XZ"), item.selected ? QStringLiteral("T") : QStringLiteral("F")}});
        }
        tx.commit();
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_modified = false;
    ui.message(kPromptCaption, QStringLiteral("保存成功！"), MsgIcon::Information);
    return true;
}

// ---- the source sheet ---------------------------------------------------------

ImportSheet ImportSheet::fromSheet(const Sheet& sheet)
{
    ImportSheet result;
    int header = -1;
    // The break leaves only the inner loop; the header < 0 condition is what ends the search over
    // the rows.
    for (int r = 0; r < sheet.rows.size() && header < 0; ++r) {
        for (const SheetCell& cell : sheet.rows[r]) {
            if (!cell.isEmpty()) {
                header = r;
                break;
            }
        }
    }
    // The result has no columns here, which is how openSource recognises a sheet without data.
    if (header < 0)
        return result;

    // The used range: from the first to the last column with a value.
    int first = -1;
    int last = -1;
    // Data rows count as well as the header, so a column with values but no title is still
    // included. With titles in B to D and a value in E, the range is B to E and the last column is
    // named F4. The header row has at least one value, so first and last are both set after this
    // loop.
    for (int r = header; r < sheet.rows.size(); ++r) {
        const SheetRow& cells = sheet.rows[r];
        for (int c = 0; c < cells.size(); ++c) {
            if (cells[c].isEmpty())
                continue;
            if (first < 0 || c < first)
                first = c;
            last = std::max(last, c);
        }
    }

    for (int c = first; c <= last; ++c) {
        QString name = sheet.cell(header, c).text.trimmed();
        if (name.isEmpty())
            name = QStringLiteral("F%1").arg(c - first + 1);
        // Names must be unique because columnIndex returns the first match. Three columns titled
        // 名称 become 名称, 名称1 and 名称2; the inner loop also steps over a number already taken by a
        // real title. The comparison ignores case, so "Name" and "NAME" clash too.
        if (result.columnIndex(name) >= 0) {
            int n = 1;
            while (result.columnIndex(name + QString::number(n)) >= 0)
                ++n;
            name += QString::number(n);
        }
        result.m_columns.append(name);
    }

    for (int r = header + 1; r < sheet.rows.size(); ++r) {
        Row row;
        // Kept with the row because blank rows are dropped: the index in m_rows no longer tells
        // where the row stands in the sheet, and the refusal messages need that.
        row.sheetRow = r + 1;
        bool any = false;
        // Adds exactly one cell per column, even for a blank row. importRows indexes cells by
        // column number without a range check and relies on this.
        for (int c = first; c <= last; ++c) {
            row.cells.append(sheet.cell(r, c));
            any = any || !row.cells.last().isEmpty();
        }
        if (any)
            result.m_rows.append(std::move(row));
    }
    return result;
}

int ImportSheet::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- the dialog's rules -------------------------------------------------------

DataImport::DataImport(db::Database& db, Interaction& ui, const QString& importName, ImportTarget& target)
    : m_db(db), m_ui(ui), m_target(target), m_map(ImportMap::load(db, importName, target.importFields()))
{
}

void DataImport::warn(const QString& text)
{
    m_ui.message(kPromptCaption, text, MsgIcon::Warning);
}

bool DataImport::openSource(const QString& path)
{
    // Closing comes before the checks, so a failed attempt leaves no source open rather than the
    // previous one.
    closeSource();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        warn(QStringLiteral("[数据源文件]不存在！"));
        return false;
    }
    Sheet sheet;
    try {
        sheet = readFirstSheet(path);
    } catch (const SheetReadError& e) {
        warn(QStringLiteral("打开数据源文件失败！\n\n失败原因：") + e.message()
             + QStringLiteral("\n\n解决方法：请先关闭[") + path + QStringLiteral("]，然后再尝试导入!"));
        return false;
    }
    ImportSheet source = ImportSheet::fromSheet(sheet);
    if (source.columns().isEmpty()) {
        warn(QStringLiteral("[数据源文件]无数据！"));
        return false;
    }
    // Members are set only after every check has passed. The cursor returns to 0, so opening the
    // same file again offers all its rows again, including those already imported.
    m_sourcePath = path;
    m_source = std::move(source);
    m_position = 0;
    return true;
}

void DataImport::closeSource()
{
    m_source.reset();
    m_sourcePath.clear();
    m_position = 0;
}

QStringList DataImport::sourceColumns() const
{
    return m_source ? m_source->columns() : QStringList();
}

// After a stopped import this still counts the row that stopped it.
int DataImport::remainingRows() const
{
    return m_source ? int(m_source->rows().size()) - m_position : 0;
}

bool DataImport::importRows()
{
    // Reset before the early returns, so importedRows() gives 0 when the import never started. It
    // counts this call only, not earlier parts of a resumed import.
    m_imported = 0;
    if (!m_source) {
        warn(QStringLiteral("请先选择[数据源文件]！"));
        return false;
    }
    // No is the preselected answer. A SilentInteraction answers No as well, so with one installed
    // nothing is ever imported.
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要导入数据吗?"), false, MsgIcon::Question))
        return false;

    // Sheet column -> field name; a later item for the same sheet column
    // replaces an earlier one.
    QList<QPair<int, QString>> assignments;
    for (const ImportMapItem& item : m_map.items()) {
        if (!item.selected || item.sheetColumn.isEmpty())
            continue;
        // The map is stored by column name, and the opened file may have other columns than the
        // one it was made for. One missing column stops the whole import before any row is
        // appended.
        const int column = m_source->columnIndex(item.sheetColumn);
        if (column < 0) {
            warn(QStringLiteral("当前行的[数据源文件表栏]在[数据源文件]中不存在！"));
            return false;
        }
        // The replacement keeps the earlier item's place in the list: if 名称 is mapped first to
        // field A and then to field B, only B receives the values.
        const auto same = std::find_if(assignments.begin(), assignments.end(),
                                       [column](const auto& a) { return a.first == column; });
        if (same != assignments.end())
            same->second = item.field;
        else
            assignments.append({column, item.field});
    }
    if (assignments.isEmpty()) {
        warn(QStringLiteral("请先设置[数据源文件表栏]，然后再导入！"));
        return false;
    }

    // Every mapped field must be one of the target's, before any row goes in.
    const QList<ImportField> fields = m_target.importFields();
    struct Mapped {
        int column;
        ImportField field;
    };
    QList<Mapped> mapped;
    for (const auto& [column, fieldName] : assignments) {
        // Names match without regard to case, but the target's own ImportField is what gets copied
        // into mapped, so the values are later keyed by the target's spelling.
        const auto field = std::find_if(fields.begin(), fields.end(), [&fieldName](const ImportField& f) {
            return f.name.compare(fieldName, Qt::CaseInsensitive) == 0;
        });
        if (fieldName.isEmpty() || field == fields.end()) {
            warn(QStringLiteral("导入失败！原因：[%1]对应的字段[%2]在当前窗口中不存在！")
                     .arg(m_source->columns()[column], fieldName));
            return false;
        }
        mapped.append({column, *field});
    }

    // The destructor calls endImport() on every way out from here, including the return at a
    // refused row and an exception. The closing messages are shown before it runs.
    struct ImportScope {
        ImportTarget& target;
        explicit ImportScope(ImportTarget& t) : target(t) { target.beginImport(); }
        ~ImportScope() { target.endImport(); }
    } scope(m_target);

    // A refused row stops the import, or with a target that skips refused
    // rows is listed and passed over.
    const bool skip = m_target.skipsRefusedRows();
    QStringList refusals;
    const QList<ImportSheet::Row>& rows = m_source->rows();
    // The loop works on the member itself, so returning from the body leaves the cursor on the
    // refused row. With ten rows and the fourth refused, m_imported is 3, m_position is 3 and
    // remainingRows() is 7. When refused rows are skipped, the cursor moves past them and they are
    // not tried again.
    for (; m_position < rows.size(); ++m_position) {
        const ImportSheet::Row& row = rows[m_position];
        const QString where = QStringLiteral("第%1行").arg(row.sheetRow);
        QVariantMap values;
        QString refusal;
        // The first cell that fails settles the row: its other cells are not converted and the
        // target never sees it.
        for (const Mapped& m : mapped) {
            QString reason;
            const std::optional<QVariant> value = importValue(row.cells[m.column], m.field, &reason);
            if (!value) {
                refusal = where + reason;
                break;
            }
            // Two sheet columns may feed the same field. The later one with a value then wins,
            // while an empty later cell leaves the earlier value in place.
            if (!value->isNull())
                values.insert(m.field.name, *value);
        }
        if (refusal.isEmpty()) {
            QString error;
            bool appended = false;
            // An exception from the target is treated like a returned false, so a skipping import
            // carries on with the next row.
            try {
                appended = m_target.appendRow(values, &error);
            } catch (const std::exception& e) {
                error = db::failureText(e);
            }
            // The colon is added only to the target's reasons. Conversion reasons start with a
            // bracket and follow the row number directly, as in "第4行[单价]的值…".
            if (appended)
                ++m_imported;
            else
                refusal = where + QStringLiteral("：") + error;
        }
        if (refusal.isEmpty())
            continue;
        if (!skip) {
            warn(QStringLiteral("导入失败！原因：") + refusal);
            return false;
        }
        refusals << refusal;
    }
    // Returns true even if every row was refused; importedRows() tells how many went in.
    if (!refusals.isEmpty()) {
        warn(refusalMessage(m_imported, refusals));
        return true;
    }
    m_ui.message(kPromptCaption, QStringLiteral("导入成功！"), MsgIcon::Information);
    return true;
}

// The first line gives the full count of refusals, whatever is listed below it. With 23 refusals,
// 20 are listed and a last line reports the other 3; with exactly 20 there is no such line.
QString DataImport::refusalMessage(int imported, const QStringList& refusals)
{
    constexpr int kListed = 20;
    QStringList lines{QStringLiteral("已导入%1行，以下%2行未导入：").arg(imported).arg(refusals.size())};
    lines += refusals.mid(0, kListed);
    if (refusals.size() > kListed)
        lines << QStringLiteral("……（另有%1行未导入）").arg(refusals.size() - kListed);
    return lines.join(u'\n');
}

// --- import into a record set ------------------------------------------------------

RecordSetImportTarget::RecordSetImportTarget(RecordSet& set, ImportRowRules rules)
    : m_set(set), m_rules(std::move(rules))
{
}

QList<ImportField> RecordSetImportTarget::importFields() const
{
    QList<ImportField> fields;
    for (int i = 0; i < m_set.fieldCount(); ++i) {
        const RecordField& f = m_set.field(i);
        ImportField out;
        out.name = f.name;
        out.label = f.displayLabel();
        out.visible = f.visible;
        // The continue for binary fields belongs to the for loop, so they skip the append below.
        // No field is given the type Date or Time here: date fields of the set are offered as
        // DateTime.
        switch (f.type) {
        case FieldType::Binary:
            continue;
        case FieldType::Integer:
            out.type = ImportFieldType::Integer;
            break;
        case FieldType::Decimal:
            out.type = ImportFieldType::Decimal;
            out.scale = f.scale;
            break;
        case FieldType::DateTime:
            out.type = ImportFieldType::DateTime;
            break;
        case FieldType::Flag:
            out.type = ImportFieldType::Flag;
            break;
        default:
            out.type = ImportFieldType::Text;
            out.maxLength = f.width > 0 ? f.width : 0;
            break;
        }
        fields << out;
    }
    return fields;
}

void RecordSetImportTarget::beginImport() {}

void RecordSetImportTarget::endImport() {}

bool RecordSetImportTarget::appendRow(const QVariantMap& given, QString* error)
{
    // A copy, because the check may rewrite the values. It runs before the set is touched, so a
    // row it refuses leaves nothing behind, whatever skipRefused says.
    QVariantMap values = given;
    if (m_rules.check) {
        const QString reason = m_rules.check(values);
        if (!reason.isEmpty()) {
            if (error)
                *error = reason;
            return false;
        }
    }
    // The count tells whether a row was really added. If the set refused to add one, the last row
    // is an older one and must not be deleted. By then *error already holds the reason, so the
    // deletion cannot replace it.
    const int before = m_set.rowCount();
    if (appendChecked(values, error))
        return true;
    if (m_rules.skipRefused && m_set.rowCount() > before)
        m_set.deleteRow(m_set.rowCount() - 1);
    return false;
}

bool RecordSetImportTarget::appendChecked(const QVariantMap& values, QString* error)
{
    const int row = m_set.appendRow();
    if (row < 0) {
        if (error)
            *error = m_set.lastError().isEmpty() ? QStringLiteral("不能新增行") : m_set.lastError();
        return false;
    }
    // In field order, so that hooks meet the values as a user would type them.
    for (int i = 0; i < m_set.fieldCount(); ++i) {
        const QString name = m_set.field(i).name;
        // The exact name is tried first, then a scan that ignores case, since a check may have
        // added keys in another spelling. Keys that match no field are passed over silently.
        auto it = values.constFind(name);
        if (it == values.constEnd()) {
            for (auto j = values.constBegin(); j != values.constEnd(); ++j) {
                if (j.key().compare(name, Qt::CaseInsensitive) == 0) {
                    it = j;
                    break;
                }
            }
        }
        // Without a value setValue is not called at all, so the field keeps what the new row was
        // given.
        if (it == values.constEnd())
            continue;
        QVariant v = it.value();
        // Flags are passed on as "T" or "F", and dates and times as QDateTime: a date gets
        // midnight, and 10:30 becomes 1899-12-30 10:30. importFields() yields neither Date nor
        // Time, so plain QDate and QTime values come from a check or another caller.
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            v = v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
            break;
        case QMetaType::QDate:
            v = QDateTime(v.toDate(), QTime(0, 0));
            break;
        case QMetaType::QTime:
            v = QDateTime(QDate(1899, 12, 30), v.toTime());
            break;
        default:
            break;
        }
        // Stops at the first refused value. Fields set before it keep their values in the row, and
        // appendRow decides whether that row stays.
        if (!m_set.setValue(row, i, v)) {
            if (error)
                *error = m_set.lastError();
            return false;
        }
    }
    return true;
}

} // namespace lc
