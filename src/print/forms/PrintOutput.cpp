/*
 * Sends a finished print job to a printer or to the preview window. printDocument gives the
 * printer the template's page and lets the job paint itself, and showPrintout chooses between that
 * and the preview. Both printDataSetTable overloads build a table job and open the preview with
 * one copy.
 */
#include "print/forms/PrintOutput.h"

#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/forms/DialogInteraction.h"
#include "print/forms/PrintPreviewForm.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

namespace lc::print {

bool printDocument(PrintJob& job, QWidget* parent, int copies, bool askPrinter, QPrinter* printer, Interaction* ui)
{
    std::unique_ptr<QPrinter> own;
    // A printer passed in skips this block, so askPrinter has no effect on it and its document
    // name is left alone.
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
        printer->setDocName(job.title());
        if (askPrinter) {
            // The dialog opens with the caller's count. If that is 2 and the user enters 3, copies
            // becomes 3 and paintDocument repeats the pages.
            printer->setCopyCount(qMax(1, copies));
            QPrintDialog dialog(printer, parent);
            dialog.setWindowTitle(QStringLiteral("打印"));
            if (dialog.exec() != QDialog::Accepted)
                return false;
            // The job repeats the pages itself, so the printer prints each once.
            copies = printer->copyCount();
            printer->setCopyCount(1);
        }
    }
    const PageSetup& ps = job.reportTemplate().page;
    // Full page and zero margins put the origin at the paper's corner. The layout is set after the
    // dialog, so the template's paper and orientation win over the user's choice there.
    printer->setFullPage(true);
    // The size is passed unturned and the orientation separately, because QPageLayout swaps the
    // sides itself for landscape.
    printer->setPageLayout(QPageLayout(QPageSize(QSizeF(ps.width, ps.height), QPageSize::Millimeter, ps.paper,
                                                 QPageSize::ExactMatch),
                                       ps.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    try {
        job.paintDocument(*printer, printer->resolution(), copies);
    } catch (const PrintError& e) {
        if (ui)
            ui->message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
        return false;
    }
    return true;
}

void showPrintout(PrintJob& job, bool preview, int copies, QWidget* parent, Interaction* ui)
{
    if (preview) {
        TFormPrintPreview form(job, copies, parent, ui);
        form.exec();
    } else {
        printDocument(job, parent, copies, false, nullptr, ui);
    }
}

void printDataSetTable(const QString& title, const QString& pageHeader, const QString& pageFooter,
                       int headerAlignment, int titleAlignment, bool landscape, int paperSize, RecordSet& set,
                       QWidget* parent)
{
    TableOptions options;
    options.title = title;
    options.pageHeader = pageHeader;
    options.pageFooter = pageFooter;
    options.headerAlignment = headerAlignment;
    options.titleAlignment = titleAlignment;
    options.landscape = landscape;
    options.paperSize = paperSize;
    set.first();
    {
        // The inner block destroys the job and its source before the set is moved back to its
        // first row.
        auto job = tableJob(std::make_shared<RecordSetSource>(set), options);
        DialogInteraction ui(parent);
        showPrintout(*job, true, 1, parent, &ui);
    }
    set.first();
}

void printDataSetTable(const TableOptions& options, const QAbstractItemModel& model, QWidget* parent)
{
    auto job = tableJob(std::make_shared<ModelSource>(model), options);
    DialogInteraction ui(parent);
    showPrintout(*job, true, 1, parent, &ui);
}

} // namespace lc::print
