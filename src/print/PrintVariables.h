#pragma once

#include "core/Decimal.h"

#include <QString>

namespace lc {

class RecordSet;
struct LoginState;
namespace db {
class Database;
}

namespace print {

// What GetPrintVariable answers for a name it does not know.
inline constexpr char EmptyVariable[] = "empty";

// GetPrintVariable: the value of a template variable the printout could not
// bind itself, for the bill windows' variable callbacks. `header` and
// `lines` are the bill's header and line sets (their current rows are read;
// either may be null), `amount` the bill's amount due, `extraText` the bill's
// caption. Returns "empty" for names it does not know.
//
// SOURCE."FIELD" names read SQL_ZB header fields, the line field TZMC (the
// line's JJMC), or one column of BM_WLDW, BM_CK (BM_DCCK, BM_DRCK), BM_SP and
// GG_XTBL for the bill's partner, warehouses or the current line's goods.
// The field must be a plain identifier and a column of that table; the codes
// are bound values. Anything else is "empty". Plain names: TITLE, DXJE, DX,
// JQH, NOW, CZYBM, RECORDCOUNT, PJLX, ZQHJ, YJHJ, LSJHJ, ZK_ADD_TJ, HY_ZKL,
// HY_ZKE, QZ_ALL, QZ_PRIOR, CZ_ALL, CZ_PRIOR, HYKH, DWLB, HYJB, KCSL,
// BZSL_JS, BZSL_SS, BZSL_DW, BZSLHJ. Numbers come as their shortest exact
// text. Database errors pass to the caller.
QString getPrintVariable(db::Database& db, const LoginState& state, RecordSet* header, RecordSet* lines,
                         const QString& name, const Decimal& amount, const QString& extraText);

// SplitPacks of the lines' current row: packs = trunc(SL / MJSL) and loose =
// SL - MJSL x packs when the goods' MJSL > 0, else 0 packs and SL loose.
struct Packs {
    Decimal packs;
    Decimal loose;
};
Packs splitPacks(db::Database& db, const RecordSet& lines);

} // namespace print
} // namespace lc
