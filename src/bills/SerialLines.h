#pragma once
// Serial or card numbers entered for one bill line, GUI-free.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace lc::bills {

class BillDocument;

// The values one line of a spread gets on top of the copy (field, value).
using LineValues = QList<std::pair<QString, QVariant>>;

// Spreads `values` over the lines: the first entry is written into line
// `row`, every further one into a copy of that line as it stood before
// (all fields but ID and XH) appended at the end. The copies come in one
// batch (views hear of them once) with the totals quiet; the caller
// recomputes the totals. Fields the lines lack are skipped. Returns how
// many lines were appended (fewer when a line check refuses).
int spreadLines(BillDocument& doc, int row, const QList<LineValues>& values);

// Spreads the numbers over the lines (spreadLines): each line gets its
// number in CHKH, quantity 1 and its price as amount. Empty numbers are
// skipped.
int spreadSerialNumbers(BillDocument& doc, int row, const QStringList& numbers);

} // namespace lc::bills
