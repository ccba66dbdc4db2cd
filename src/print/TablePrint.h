#pragma once

#include "print/DataSource.h"
#include "print/PrintJob.h"

#include <memory>

namespace lc::print {

// PrintDataSetTable's settings.
struct TableOptions {
    QString title;
    QString pageHeader;        // printed under the title on every page when not empty
    QString pageFooter;        // before "第n页" at the bottom of every page
    int headerAlignment = 0;   // page header: 0 left, 1 centre, any other right
    int titleAlignment = 1;    // title: 0 left, 1 centre, any other right
    bool landscape = false;
    int paperSize = 9;         // Windows paper code: 9 A4, 8 A3 (others: A4)
};

// The printout of any data set as a framed table: the title (黑体, bold) on
// the first page, the page header (宋体), the column titles framed and bold
// on every page, one framed line per row (numbers right-aligned) and the
// page footer with the page number. Columns are the source's visible fields,
// their widths by their display widths or contents, fitted to the page.
ReportTemplate tableTemplate(const DataSource& source, const TableOptions& options);

// A job printing `source` as tableTemplate() lays it out. The title, page
// header and footer are variables, so no text of the caller is ever read as
// an expression.
std::unique_ptr<PrintJob> tableJob(std::shared_ptr<DataSource> source, const TableOptions& options);

} // namespace lc::print
