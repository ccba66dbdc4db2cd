#pragma once

#include "print/PrintJob.h"

#include <QString>

#include <memory>
#include <optional>

namespace lc {
class IniFile;
class ProgramHome;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

class BillDocument;
struct BillDescriptor;

// The line fields that are costs on a kind (its code, "RKD") beyond the
// core's standard cost columns, as a cost list ("[DJ][JE]"): what the kind's
// window marks as cost columns in its grid. Empty for a kind without any.
QString kindCostList(const QString& kind);
// What a bill's printout treats as costs, as a cost list ("[DJ][JE][ZJE]"):
// kindCostList with the line grid's cost list (the layout's cost columns, as
// the grid and the export hide them), the header totals of cost columns (ZJE
// of JE, ZCB of XSCB) and the kind's costHeaderFields. The core's standard
// cost columns count as well (isCostField). What is a cost comes from the
// kind: a caller without a grid passes nothing and is as safe.
QString printCostList(const BillDescriptor& d, const QString& lineCostList);

// The print format a bill of one kind prints with (GetBillPrintFormat):
// the template file (empty: there is nothing to print with, `problem` says
// why when the data was at fault), whether to preview first, the lines per
// page and the copies (a format row holding 0 means 7 lines and 1 copy).
struct BillPrintFormat {
    QString fileName;
    QString problem;
    bool preview = false;
    int rowsPerPage = 7;
    int copies = 1;
};

// Resolves the print kind's format for the logged-in operator. Database
// errors pass to the caller (db::DbError).
BillPrintFormat billPrintFormat(db::Database& db, const LoginState& state, const ProgramHome& home,
                                IniFile& printFormatIni, const QString& printKind);

// A report variable of a bill: the kind's own printVariable first, then
// GetPrintVariable with the header, the lines, the name, the kind's
// printAmountField as the amount and printExtraText (else printTitle, else
// the caption) as the extra text. nullopt where the answer is "empty" (the
// report keeps its own). For an operator without the cost right a name whose
// field is in printCostList(costList) (BM_SP."JJ", ZCB), the amount in words
// of a cost amount field, a variable worked out of a cost (ZQHJ and YJHJ of
// a purchase's ZHJ) and, where the kind hides them, the partner's balances
// (QZ_ALL, CZ_ALL, ...) are empty text. Database errors pass to the caller.
std::optional<QString> billPrintVariable(db::Database& db, const LoginState& state, BillDocument& doc,
                                         const QString& name, const QString& costList = {});

// The printout of a bill: the template over SQL_ZB (the header) and SQL_MX
// (the lines). Names the job cannot bind itself are answered by
// GetPrintVariable with the kind's amount field as the amount due and its
// print title as the caption; a name it does not know, or a database error
// while answering, prints as empty text. For an operator without the cost
// right the fields and variables of printCostList(lineCostList) print empty.
// The job refers to the document's record sets and must not outlive the
// document. No widgets are involved: the job can be written to a PDF file or
// handed to the preview.
std::unique_ptr<print::PrintJob> makeBillPrintJob(db::Database& db, const LoginState& state, BillDocument& doc,
                                                  print::ReportTemplate tpl, int rowsPerPage,
                                                  const QString& lineCostList = {});

} // namespace lc::bills
