#pragma once

// The look-ups of typed goods, colour and partner codes (core's
// openLookupMatches over these tables), the goods' initials index that
// keeps a typed code as cheap at 100,000 goods as at ten, the partner match
// list of a typed partner code, and the goods and partner searches of the
// search bars (core's filters over these tables).

#include "core/Lookups.h"
#include "core/PagedList.h"
#include "core/Pickers.h"
#include "core/db/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lc {

// Enabled goods by barcode TM, code BM or initials JP, in category order.
const CodeLookup& goodsLookup();

// The index behind "the goods' initials JP contain a text", BM_SP_JP, kept
// in step by triggers of BM_SP, so that every writer of the goods keeps it.
// SQLite: a full-text table (trigram tokenizer), rowid for rowid with BM_SP.
// PostgreSQL: a table of the trigrams of each goods' lower(JP) by BM, kept
// by the function BM_SP_JP_SYNC. Made once, again after the goods table was
// rebuilt or its triggers lost (a restored backup without it); where the
// library lacks FTS5 or its trigram tokenizer, or the server plpgsql,
// nothing is made and the searches read every goods row. Returns whether it
// is there; `made` tells whether this call made it.
bool ensureGoodsInitialsIndex(db::Database& db, bool* made = nullptr);
// A select of the keys of the goods whose JP contains `text` (`like`, the
// pattern of `text` escaped and bound as the next parameter; `caseless`:
// plain like, else the dialect's case-ignoring one), keyed by `key` ("rowid"
// on SQLite, "BM"): through the index where there is one, the result the
// same as the like alone.
QString goodsInitialsKeys(db::Database& db, const QString& key, const QString& text, bool caseless, db::Params& params);
// A select of the keys (`key` as for goodsInitialsKeys) of the goods whose
// code columns (`codeColumns`, e.g. TM and BM) equal `text` or, with
// `initials`, whose JP contains it, case ignored: term by term through each
// column's index and the initials' table, so that a typed code costs the same
// however many goods there are (one OR over them reads every goods row).
QString goodsTypedKeys(db::Database& db, const QString& key, const QStringList& codeColumns, bool initials,
                       const QString& text, db::Params& params);
// Colours by code, or name or initials (every colour, enabled or not).
const CodeLookup& colourLookup();
// Partners by code or initials.
const CodeLookup& partnerLookup();

// The partner kinds (DWLX) the user may not see: members (3) without HY_SEE,
// suppliers (1) without SEE_GHS.
QList<int> hiddenPartnerKinds(const LoginState& state);
// PickPartnerFromMatches: TRUE WHEN CANCELLED; false with fewer than 2 rows
// (nothing shown). Members are left out of the rows shown without HY_SEE,
// suppliers without SEE_GHS. Whenever the list was shown the set is
// reopened on the partner of its current row (no row: an empty code). The
// registered match window, else the plain list.
bool pickPartnerFromMatches(const PickerContext& ctx, RecordSet& matches);

// The partners of one kind (BM_WLDW.DWLX) matching the search, by code.
db::Query openPartnerSearch(db::Database& db, const QString& label, const QString& text, int partnerKind);

// At most this many goods come back from a goods search.
inline constexpr int GoodsSearchLimit = 50;
// The first GoodsSearchLimit goods (BM_SP) matching the search, by code.
db::Query searchGoods(db::Database& db, const QString& label, const QString& text, int mode = 0);

} // namespace lc
