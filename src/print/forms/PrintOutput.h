#pragma once

#include "print/PrintJob.h"
#include "print/TablePrint.h"

class QAbstractItemModel;
class QPrinter;
class QWidget;

namespace lc {

class Interaction;
class RecordSet;

namespace print {

// Prints every page `copies` times. With `printer` given it is used as it is
// (tests give a PDF printer); otherwise the system's default printer, after
// the print dialog when askPrinter. False when the user cancelled or the
// printer failed (the failure is shown through ui when given).
bool printDocument(PrintJob& job, QWidget* parent, int copies = 1, bool askPrinter = true,
                   QPrinter* printer = nullptr, Interaction* ui = nullptr);

// A bill's or report's print action after its format was resolved: the
// preview window when `preview`, else straight to the default printer.
void showPrintout(PrintJob& job, bool preview, int copies, QWidget* parent, Interaction* ui = nullptr);

// PrintDataSetTable: shows the table printout of a record set (its visible
// fields and rows) in the preview window. The set stands on its first row
// before and after.
void printDataSetTable(const QString& title, const QString& pageHeader, const QString& pageFooter,
                       int headerAlignment, int titleAlignment, bool landscape, int paperSize, RecordSet& set,
                       QWidget* parent = nullptr);
// The same for any grid's model.
void printDataSetTable(const TableOptions& options, const QAbstractItemModel& model, QWidget* parent = nullptr);

} // namespace print
} // namespace lc
