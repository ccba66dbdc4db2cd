#pragma once
#include <QString>

namespace lc {

class RecordSet;
namespace db {
class Database;
}

// Finding a goods item among the lines of an open bill, GUI-free.

// Opens `matches` on the goods whose code is `text` or, unless `byCodeOnly`,
// whose initials (JP) contain it (case-insensitive), ordered by LB, BM.
// Throws db::DbError.
void findGoodsForSearch(db::Database& db, RecordSet& matches, const QString& text, bool byCodeOnly);

// The next line whose SPBM equals `code` exactly: from the first line when
// `fromStart`, else from the line after the current one, up to the last
// line; -1 when there is none. The lines' position is not changed.
int nextLineWithGoods(const RecordSet& lines, const QString& code, bool fromStart);

} // namespace lc
