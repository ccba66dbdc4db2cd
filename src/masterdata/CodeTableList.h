#pragma once
// The rules every master-data list window shares: a record set over one code
// table (key BM), the code proposal of a new row, the typed-code check, the
// pinyin initials of the name, the save walk, the use check before a delete
// and the question before closing. A window binds its grid to records() and
// calls the commands; everything a user can get wrong is decided here.

#include "core/RecordSet.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace lc {

class Interaction;

namespace db {
class Database;
}

// Where a code of a table may still be used. Each entry names one column of
// one table, or (table empty) a column name looked for in every table of the
// account set's dictionary (isCodeInUse).
struct CodeUse {
    QString table;  // empty: every table with the column
    QString column; // e.g. "PPBM", "YSBM"
    bool byName = false; // the column holds the row's MC, not its BM (units)
};

struct CodeTableSpec {
    QString table;         // BM_PP, BM_YS, ...
    QString caption;       // the window's caption: "商品品牌"
    QString firstCode;     // the code of the first row of an empty table: "01", "001", "1"
    bool hasPinyin = true; // JP follows MC
    QString useLabel;      // names the code in the in-use refusal: "品牌"
    QList<CodeUse> uses;   // where a code is used; empty: deleting is free
    QString closeQuestion = QStringLiteral("数据还没有保存，您确信要退出吗？");
    QList<QPair<QString, QString>> labels; // field -> grid title
    QStringList hiddenFields;               // fields the grid does not show
    QStringList twoDecimalFields;           // shown with two decimals
    QStringList flagFields = {QStringLiteral("QY_FLAG")}; // 'T'/'F' check boxes
    QList<QPair<QString, int>> widths;      // field -> grid width in digits
    QString categoryField = QStringLiteral("LB"); // a categorised list's category column (employees: SSBM)
};

class CodeTableList {
public:
    CodeTableList(db::Database& db, Interaction& ui, CodeTableSpec spec);
    virtual ~CodeTableList();
    CodeTableList(const CodeTableList&) = delete;
    CodeTableList& operator=(const CodeTableList&) = delete;

    const CodeTableSpec& spec() const { return m_spec; }
    RecordSet& records() { return *m_records; }
    db::Database& database() { return m_db; }
    Interaction& interaction() { return m_ui; }

    // "select * from <table> order by BM". Throws db::DbError.
    virtual void open();

    // A new row at the end: BM is one above the highest code (in the table
    // or among the rows of the list), the first code in an empty table;
    // QY_FLAG 'T'. Returns its row or -1.
    int addRow();
    // Removes a row; a saved row whose code is still used somewhere stays
    // (the refusal names where). False when refused.
    bool deleteRow(int row);

    // The save walk: the first row without a code stops it with
    // "当前行[编码]还没有填呢！" and becomes current; otherwise all pending
    // rows are written in one transaction ("保存成功！" / "保存失败！原因：").
    virtual bool save();
    // The same walk and write without "保存成功！" (a picker saving the row
    // it is about to hand back); the refusals and failures are shown.
    bool saveQuietly();

    // "简拼[&J]": asks "您确信要重新生成简拼吗？", sets every row's JP from
    // its MC and writes the list in one transaction ("生成简拼成功！" /
    // "生成简拼失败！原因："). Rows failing the save walk stop it first.
    // False when nothing was written (or the table has no JP).
    bool regeneratePinyin();

    // Before another page, node or parent is shown: with unsaved rows asks
    // "数据没有保存，现在保存吗？"; Yes saves (false when that fails, the
    // list stays), No drops them. A list that may not offer the save
    // (offersSave) drops them without asking.
    bool settlePending();

    bool hasPendingChanges() const { return m_records->hasPendingChanges(); }
    // Before closing with unsaved rows: asks the table's close question;
    // true when the window may close.
    bool confirmClose();

    // The use check alone: true (after the refusal) when the row's code is
    // used elsewhere.
    bool isUsed(int row);

protected:
    // Whether the user may write the list at all (a right); shows the
    // refusal. The save and the pinyin rewrite ask it first.
    virtual bool mayWrite() { return true; }
    // Whether a row may be deleted at all (a right), before the use check;
    // shows the refusal.
    virtual bool mayDelete(int) { return true; }
    // Whether unsaved rows are offered for saving before a reload.
    virtual bool offersSave() { return true; }
    // The save walk alone: false (after the message, the row current) when
    // a row fails.
    bool checkRows();
    // Extra defaults of a new row (after BM and QY_FLAG).
    virtual void fillNewRow(int row);
    // A refusal of the save walk for one row ("" = the row passes).
    virtual QString rowProblem(int row);
    // The code proposed for a new row, from the other rows of the list and
    // the table.
    virtual QString proposeCode(int newRow);
    // The code of the last row of the list other than `skip`.
    QString lastCode(int skip) const;

    void warn(const QString& text);

    db::Database& m_db;
    Interaction& m_ui;
    CodeTableSpec m_spec;
    std::unique_ptr<RecordSet> m_records;
};

// Whether `code` is typed into BM of `table` for a new or changed row:
// refused (after "该编码已存在!") when the table or another row of the list
// has it. Empty text is refused silently (the field keeps its value).
Verdict checkTypedCode(db::Database& db, Interaction& ui, RecordSet& rows, int row, const QString& table,
                       const QString& code);

// The message of the save walk when a required field of a row is empty.
QString missingFieldText(const QString& label, bool plain);

} // namespace lc
