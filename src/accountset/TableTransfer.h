#pragma once

#include "accountset/DataClearing.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace lc {

class Interaction;
struct LoginState;

namespace db {
class Database;
}
namespace schema {
struct ColumnDef;
struct TableDef;
}

namespace accountset {

// 文件类型 of "数据导入导出", in the order of the window's choices.
enum class TransferFileType { Dbf = 0, Xls = 1, Dat = 2 };
// 操作类型: 导入(添加), 导入(替换), 导出.
enum class TransferOperation { ImportAppend = 0, ImportReplace = 1, Export = 2 };

// The file of a table: folder + table name + ".dbf", ".xlsx" (export; an
// import also finds ".xls") or ".dat".
QString transferFilePath(const QString& folder, const QString& table, TransferFileType type);

// The dBASE field names of a table's columns: each name cut to 10
// characters; a cut name that is already taken ends in a number instead
// ("COMPUTER_1"). Export and import compute the same names from the
// dictionary's column order.
QStringList dbfFieldNames(const QStringList& columns);

// "数据导入导出" (TFormZT_InOut): copies chosen tables of the account set to
// files of one folder and back. Table and column names come only from the
// set's dictionary copy (GG_TB_ZB/GG_TB_MX) and must exist in the database.
//
// Formats:
// - DAT: our table-file format (data/README.md), every column and value
//   exactly, NULL distinct from an empty text, binary columns included;
// - XLS: an .xlsx workbook per table, sheet "Sheet1", a title row (the table
//   name), the column names, then the rows; import reads .xlsx or .xls whose
//   first row, or second after a title, holds column names;
// - DBF: a dBASE table per table (GBK text, field names per dbfFieldNames,
//   numbers as N fields with the column's decimals, date-times as D when
//   every value falls on midnight, else as 19-character text).
// XLS and DBF leave out binary columns, and do not tell an empty text from
// NULL: an empty cell reads as NULL, or as '' in a NOT NULL text column.
//
// Files are written and read a row at a time: a DAT, dBASE or .xlsx file of
// any size needs the memory of a few rows (an .xlsx to import also that of
// its packed file and shared texts; an .xls holds at most 65,536 rows). An
// import first opens every file and checks its header; then, in
// one transaction (a savepoint per table), each row is read, checked and
// inserted. The first bad value refuses the whole import, naming the file,
// the row and the column, and leaves the account set as it was.
class TableTransfer {
public:
    TableTransfer(db::Database& main, const LoginState& state, Interaction& ui);
    ~TableTransfer();

    // "开始[&K]": the folder must exist; then the export or the import of the
    // chosen tables. `progress` gets (rows done, rows of all the chosen
    // tables or files). Messages of the window.
    bool run(const QString& folder, TransferFileType type, TransferOperation operation, const QStringList& tables,
             const std::function<void(int, int)>& progress = {});

    // Right SJOUT, the question, then one file per table.
    bool exportTables(const QString& folder, TransferFileType type, const QStringList& tables,
                      const std::function<void(int, int)>& progress = {});
    // Right SJIN, the question, then the checked import. A table without a
    // file is left alone and named in the closing message.
    bool importTables(const QString& folder, TransferFileType type, bool replace, const QStringList& tables,
                      const std::function<void(int, int)>& progress = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace accountset
} // namespace lc
