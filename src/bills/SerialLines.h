#pragma once
// Serial or card numbers entered for one bill line, GUI-free.

#include <QStringList>

namespace lc::bills {

class BillDocument;

// Spreads the numbers over the lines: the first goes on line `row`, every
// further one on a copy of that line (all fields but ID and XH) appended
// at the end; each of these lines gets quantity 1 and its price as amount.
// The copies come in one batch (views hear of them once) with the totals
// quiet; the caller recomputes the totals. Empty numbers are skipped.
// Returns how many lines were appended (fewer when a line check refuses).
int spreadSerialNumbers(BillDocument& doc, int row, const QStringList& numbers);

} // namespace lc::bills
