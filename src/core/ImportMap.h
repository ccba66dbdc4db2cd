#pragma once

#include "platform/SheetReader.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace lc {

class Interaction;
class RecordSet;
namespace db {
class Database;
}

// Importing the rows of a spreadsheet into a window's rows (the dialog
// "导入外部数据"): the column map of an import name (GG_IMPORT), the opened
// source sheet, the conversion of its cells to the target's field types and
// the appending of its rows. The rows go to the caller's target only; saving
// them is the calling window's business.

enum class ImportFieldType { Text, Integer, Decimal, Date, DateTime, Time, Flag };

// A field of the target that a sheet column can be assigned to.
struct ImportField {
    QString name;  // GG_IMPORT.ZD
    QString label; // the grid column's title, GG_IMPORT.ZDMC of a new map
    ImportFieldType type = ImportFieldType::Text;
    int scale = -1;      // Decimal: rounded half away from zero to this many places; -1 = as given
    int maxLength = 0;   // Text: most characters; 0 = no limit
    bool visible = true; // a visible grid column: listed by a new map
};

// Where the imported rows go: the calling window's record set implements it.
// Values come converted to the field's type: QString (Text), qint64
// (Integer), lc::Decimal (Decimal), QDate (Date), QDateTime (DateTime),
// QTime (Time), bool (Flag: TRUE/FALSE cells, T/F, Y/N, 是/否, 1/0). A field whose sheet cell is empty is left out, so the new row
// keeps what the target gives a new row.
class ImportTarget {
public:
    virtual ~ImportTarget() = default;
    // Every field a value can go to, in grid order.
    virtual QList<ImportField> importFields() const = 0;
    // Around the rows of one import (the window stops repainting its grid).
    virtual void beginImport() {}
    virtual void endImport() {}
    // Appends one row with these values (field name as importFields() gives
    // it -> value); the target's own field rules run. False, with *error set,
    // when the target refuses the row; whether a refused row stays for the
    // user is the target's choice. May throw std::exception with the reason.
    virtual bool appendRow(const QVariantMap& values, QString* error) = 0;
    // Whether a refused row is left out while the later rows go on (the
    // refusals listed at the end) rather than stopping the import.
    virtual bool skipsRefusedRows() const { return false; }
};

// One row of the column map (GG_IMPORT).
struct ImportMapItem {
    int xh = 0;            // XH, 序号
    QString field;         // ZD
    QString caption;       // ZDMC, 导入项目
    QString sheetColumn;   // BL, 数据源文件表栏; empty = not imported
    bool selected = false; // XZ, 选择
};

// The column map of one import name, edited in memory and written by save().
class ImportMap {
public:
    // The stored rows of the import name in XH order. When none are stored:
    // one unselected item per visible field, in grid order, XH 1, 2, ...;
    // nothing is stored until save(). Throws db::DbError.
    static ImportMap load(db::Database& db, const QString& importName, const QList<ImportField>& fields);

    const QString& importName() const { return m_importName; }
    const QList<ImportMapItem>& items() const { return m_items; }
    bool isModified() const { return m_modified; }

    // Choosing a sheet column ticks the item; clearing it unticks it.
    void setSheetColumn(int index, const QString& sheetColumn);
    void setSelected(int index, bool selected);
    void selectAll();   // "全选"
    void unselectAll(); // "全撤"
    // "清空定义[&D]": removes every item; the stored rows go on the next save().
    void clear();

    // "保存定义[&S]": replaces the stored rows of the import name in one
    // transaction. Shows "保存成功！", or rolls back and shows
    // "保存失败！原因：" + the database's text. Returns whether it saved.
    bool save(db::Database& db, Interaction& ui);

private:
    QString m_importName;
    QList<ImportMapItem> m_items;
    bool m_modified = false;
};

// A source sheet prepared for import: the first non-empty row gives the
// column names, the columns span the used range, rows without any value are
// skipped. A header cell that is empty names its column "F" + its position in
// the range (F1, F2, ...); a repeated name gets a number appended (名称1).
class ImportSheet {
public:
    struct Row {
        int sheetRow = 0;       // 1-based, as the spreadsheet numbers it
        QList<SheetCell> cells; // one per column
    };

    static ImportSheet fromSheet(const Sheet& sheet);

    const QStringList& columns() const { return m_columns; }
    // Case-insensitive; -1 when absent.
    int columnIndex(const QString& name) const;
    const QList<Row>& rows() const { return m_rows; }

private:
    QStringList m_columns;
    QList<Row> m_rows;
};

// A sheet cell as the value of a field of that type (see ImportTarget), or
// nullopt with *reason set when the field cannot take it, e.g.
// "[单价]的值[abc]不是有效的数字！". Codes stored as numbers become their digits
// in a text field ("6901234567890"). An empty cell gives a null QVariant.
std::optional<QVariant> importValue(const SheetCell& cell, const ImportField& field, QString* reason);

// The rules of the dialog "导入外部数据" for one import name and target. Every
// message uses the caption "提示：".
class DataImport {
public:
    // Reads (or makes) the map; throws db::DbError.
    DataImport(db::Database& db, Interaction& ui, const QString& importName, ImportTarget& target);

    ImportMap& map() { return m_map; }
    const ImportMap& map() const { return m_map; }
    bool saveMap() { return m_map.save(m_db, m_ui); }

    // "浏览...": reads the first sheet of the chosen file; its column names
    // become the choices of the sheet columns. Any source open before is
    // closed first. Messages: "[数据源文件]不存在！", the read failure with its
    // reason and the advice to close the file, "[数据源文件]无数据！".
    bool openSource(const QString& path);
    void closeSource();
    bool hasSource() const { return m_source.has_value(); }
    const QString& sourcePath() const { return m_sourcePath; }
    QStringList sourceColumns() const;
    // Source rows not imported yet.
    int remainingRows() const;

    // "导入[&I]": asks, checks the map against the source and appends every
    // remaining source row to the target. The first row that cannot be
    // converted or that the target refuses stops the import with
    // "导入失败！原因：" + the reason (naming the sheet row); the rows before it
    // stay in the target and the next import starts again at that row.
    // Returns true after "导入成功！". A target that skips refused rows gets
    // every other row instead, and one message at the end names each refused
    // row with its reason (refusalMessage).
    bool importRows();
    // The closing message of an import that left rows out: how many went in,
    // then one line per refused row ("第4行：reason"), at most 20 of them.
    static QString refusalMessage(int imported, const QStringList& refusals);
    // Rows appended by the last importRows().
    int importedRows() const { return m_imported; }

private:
    void warn(const QString& text);

    db::Database& m_db;
    Interaction& m_ui;
    ImportTarget& m_target;
    ImportMap m_map;
    QString m_sourcePath;
    std::optional<ImportSheet> m_source;
    int m_position = 0;
    int m_imported = 0;
};

// --- import into a record set ------------------------------------------------------

// What the caller of an import into a record set adds: a check of each row
// before it goes in, which may rewrite its values (field name as the set
// spells it) and refuses the row with a non-empty reason; and whether refused
// rows are left out (and taken out of the set) while the rest go in.
struct ImportRowRules {
    std::function<QString(QVariantMap& values)> check;
    bool skipRefused = false;
};

// A record set as the target of "导入外部数据": every field but binary ones,
// in field order, visible ones listed by a new map. Each row is appended
// with setValue, so the set's own rules (hooks, validators, rounding) run; a
// refused value leaves the new row in the set for the user and reports the
// set's message (with skipRefused the row is taken out again).
class RecordSetImportTarget : public ImportTarget {
public:
    explicit RecordSetImportTarget(RecordSet& set, ImportRowRules rules = {});

    QList<ImportField> importFields() const override;
    void beginImport() override;
    void endImport() override;
    bool appendRow(const QVariantMap& values, QString* error) override;
    bool skipsRefusedRows() const override { return m_rules.skipRefused; }

private:
    bool appendChecked(const QVariantMap& values, QString* error);

    RecordSet& m_set;
    ImportRowRules m_rules;
};

} // namespace lc
