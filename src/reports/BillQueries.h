#pragma once

#include "reports/ReportDefinition.h"

namespace lc::db {
class Database;
}

namespace lc::reports {

// Serial and card number tracking (串号卡号追踪, TFormCX_FindCH): every bill
// line, approved or not, whose CHKH contains the typed text, over every bill
// kind of the registry whose line table in this account set has CHKH (a set
// lacking a table is skipped). Each row names the kind by its caption (the
// dispatcher's type text) and the bill number; a transfer gives two rows, out
// of the sending warehouse ("-调出") and into the receiving one ("-调入"); of
// the opening-stock lines only the first match is listed; equal rows once.
// The warehouse rights apply on each source's warehouse column.
ReportDefinition serialTracking(db::Database& db);

} // namespace lc::reports
