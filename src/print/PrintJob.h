#pragma once

#include "print/DataSource.h"
#include "print/ReportTemplate.h"

#include <QHash>
#include <QImage>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPagedPaintDevice;

namespace lc {
class RecordSet;
}

namespace lc::print {

struct Expression;

class PrintError : public std::runtime_error {
public:
    explicit PrintError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Where the printout stands when a variable is asked for or an event fires.
struct PrintContext {
    int page = 0;        // 1-based
    int totalPages = 0;
    int row = -1;        // the master row being printed, or the page's last one
    BandType band = BandType::Title;
};

// The master rows one page holds (-1 when none).
struct PageEvent {
    int page = 0; // 1-based
    int totalPages = 0;
    int firstRow = -1;
    int lastRow = -1;
};

// A variable the printout could not bind itself: the bill windows answer
// through GetPrintVariable. nullopt leaves the text empty.
using VariableCallback = std::function<std::optional<QString>(const QString& name, const PrintContext& context)>;
using PageHandler = std::function<void(const PageEvent& event)>;
using RowHandler = std::function<void(int row, const PrintContext& context)>;
// Whether a data-set field prints as empty text (its values and its sums).
using FieldFilter = std::function<bool(const QString& source, const QString& field)>;

// One printout of a template over named data sets: laid out into pages, then
// drawn with QPainter onto a PDF file, page images (the preview) or a printer
// (the forms layer). Usage by a bill window:
//
//   PrintJob job(ReportTemplate::load(file));
//   job.addRecordSet("SQL_ZB", header);
//   job.addRecordSet("SQL_MX", lines);
//   job.setVariableCallback([&](const QString& name, const PrintContext&) { ... });
//   job.onPageBegin([&](const PageEvent&) { pageSum = 0; });
//   job.onRow([&](int row, const PrintContext&) { pageSum += ...; });
//   job.setRowsPerPage(allRows);
//   showPrintout(job, preview, copies);      // print/forms/PrintOutput.h
//
// Variables are looked up in this order: the engine's own (PAGE#, PAGE,
// TOTALPAGES, LINE#), values given with setVariable, the callback, then
// DATE, TIME and NOW (the date and time). A data-set field whose set or field the job does not have
// goes to the callback as SOURCE."FIELD".
//
// Events fire while a page is drawn, in drawing order: onPageBegin, onRow
// before each master row (the master set then stands on that row), then the
// page footer is drawn, then onPageEnd. Every drawing of a page (preview, then
// print) fires them again.
class PrintJob {
public:
    explicit PrintJob(ReportTemplate tpl);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    const ReportTemplate& reportTemplate() const { return m_tpl; }

    // Data sets by name (case-insensitive). The job does not own the first form.
    void addDataSource(const QString& name, DataSource* source);
    void addDataSource(const QString& name, std::shared_ptr<DataSource> source);
    void addRecordSet(const QString& name, RecordSet& set);
    DataSource* dataSource(const QString& name) const;

    // A report's variable named by its caption (起始日期) is found under its
    // plain name too (QSRQ), as template expressions name variables in ASCII.
    void setVariable(const QString& name, const QString& value);
    void setVariableCallback(VariableCallback callback) { m_callback = std::move(callback); }
    // Fields that print empty whatever they hold (costs for an operator who
    // may not see them); the filter gets the names as the template writes them.
    void setHiddenFields(FieldFilter hidden) { m_hidden = std::move(hidden); }
    void onPageBegin(PageHandler handler) { m_pageBegin = std::move(handler); }
    void onPageEnd(PageHandler handler) { m_pageEnd = std::move(handler); }
    void onRow(RowHandler handler) { m_row = std::move(handler); }

    // Master rows per page; 0 = as many as fit.
    void setRowsPerPage(int rows);
    // Only the master set's current row instead of all rows.
    void setCurrentRowOnly(bool only);
    void setCopies(int copies) { m_copies = qMax(1, copies); }
    int copies() const { return m_copies; }
    // The document name (preview caption, print job name); the template's title by default.
    QString title() const;
    void setTitle(const QString& title) { m_title = title; }

    // Lays the pages out (again after a change of data or options).
    void layout();
    int pageCount();
    QSizeF pageSizeMm() const;

    // Draws one page (0-based) with the painter's origin at the sheet's top
    // left corner; dpi is the device's resolution.
    void paintPage(QPainter& painter, int page, double dpi);
    // A page as an image (the preview), white background.
    QImage renderPage(int page, double dpi = 96);
    // Every page, `copies` times, onto a paged device whose page size the
    // caller has set to pageSizeMm() without margins.
    void paintDocument(QPagedPaintDevice& device, double dpi, int copies = 1);
    // A PDF file of every page (all copies), written safely with mode 0600.
    // Throws PrintError.
    void writePdf(const QString& path, int copies = 1);

private:
    struct Placed;
    struct Page;
    struct Eval;

    DataSource* masterSource() const;
    void ensureLayout();
    QString evaluate(const QString& text, const Eval& ctx);
    QString evaluate(const Expression& e, const Eval& ctx);
    QVariant fieldValue(const QString& source, const QString& field, const Eval& ctx, bool* found);
    QString aggregate(const Expression& e, const Eval& ctx);
    void drawBand(QPainter& p, const Band& band, double top, const Eval& ctx, double dpi);
    void drawObject(QPainter& p, const ReportObject& o, double bandTop, const Eval& ctx, double dpi);

    ReportTemplate m_tpl;
    QString m_title;
    QHash<QString, DataSource*> m_sources;
    QList<std::shared_ptr<DataSource>> m_owned;
    QHash<QString, QString> m_variables;
    VariableCallback m_callback;
    FieldFilter m_hidden;
    PageHandler m_pageBegin, m_pageEnd;
    RowHandler m_row;
    int m_rowsPerPage = 0;
    bool m_currentRowOnly = false;
    int m_copies = 1;
    QList<int> m_masterRows;
    std::unique_ptr<QList<Page>> m_pages;
};

} // namespace lc::print
