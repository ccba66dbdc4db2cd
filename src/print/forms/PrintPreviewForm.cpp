/*
 * Shows a print job one page at a time as an image and lets the user print it or write it as a
 * PDF. The page buttons, the keys and the zoom box all end in render, which draws from the 0-based
 * page and the zoom percentage. showPage and setZoom bring these values into range first. The job
 * is held by reference, so it must outlive the window. A successful print closes the window.
 */
#include "print/forms/PrintPreviewForm.h"

#include "core/Interaction.h"
#include "core/forms/FormHelpers.h"
#include "print/PrintJob.h"
#include "print/forms/PrintOutput.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace lc::print {

TFormPrintPreview::TFormPrintPreview(PrintJob& job, int copies, QWidget* parent, Interaction* ui)
    : QDialog(parent), m_job(job), m_copies(qMax(1, copies)), m_ui(ui)
{
    setObjectName(QStringLiteral("FormPrintPreview"));
    setWindowTitle(QStringLiteral("打印预览 - ") + job.title());
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* bar = new QHBoxLayout;
    btPrint = new QPushButton(QStringLiteral("打印[&P]"), this);
    btPdf = new QPushButton(QStringLiteral("导出PDF"), this);
    btFirst = new QPushButton(QStringLiteral("首页"), this);
    btPrior = new QPushButton(QStringLiteral("上一页"), this);
    btNext = new QPushButton(QStringLiteral("下一页"), this);
    btLast = new QPushButton(QStringLiteral("末页"), this);
    cbZoom = new QComboBox(this);
    // Each entry carries its percentage as item data, which setZoom uses to find it. The first
    // entry is 0, matching the initial m_zoom.
    for (const auto& [text, value] : QList<QPair<QString, int>>{{QStringLiteral("页宽"), 0},
                                                                 {QStringLiteral("50%"), 50},
                                                                 {QStringLiteral("75%"), 75},
                                                                 {QStringLiteral("100%"), 100},
                                                                 {QStringLiteral("150%"), 150},
                                                                 {QStringLiteral("200%"), 200}})
        cbZoom->addItem(text, value);
    lbPage = new QLabel(this);
    btClose = new QPushButton(QStringLiteral("关闭[&C]"), this);
    for (QWidget* w : {static_cast<QWidget*>(btPrint), static_cast<QWidget*>(btPdf), static_cast<QWidget*>(btFirst),
                       static_cast<QWidget*>(btPrior), static_cast<QWidget*>(btNext), static_cast<QWidget*>(btLast),
                       static_cast<QWidget*>(cbZoom), static_cast<QWidget*>(lbPage)})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(btClose);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // Created without a parent because setWidget hands it to the scroll area.
    m_image = new QLabel;
    m_image->setAlignment(Qt::AlignCenter);
    m_scroll->setWidget(m_image);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(btPrint, &QPushButton::clicked, this, &TFormPrintPreview::btPrintClick);
    connect(btPdf, &QPushButton::clicked, this, &TFormPrintPreview::btPdfClick);
    connect(btFirst, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(btPrior, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(btNext, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(btLast, &QPushButton::clicked, this, [this] { showPage(pageCount() - 1); });
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the items were added: the first item changes the current index, and render
    // would then use lbPage before it exists.
    connect(cbZoom, &QComboBox::currentIndexChanged, this, [this] { setZoom(cbZoom->currentData().toInt()); });
    resize(900, 700);
    // The page area does not have its final width yet; resizeEvent draws the page again once the
    // layout has run.
    render();
}

int TFormPrintPreview::pageCount() const
{
    return m_job.pageCount();
}

void TFormPrintPreview::showPage(int page)
{
    const int n = pageCount();
    // With 5 pages, a request for 7 gives page 4 and -1 gives 0, so callers may step past either
    // end. A job without pages stays at 0.
    m_page = qBound(0, page, qMax(0, n - 1));
    render();
}

// Negative values count as 0. A percentage that is not in the box, such as 120, is still applied
// and leaves the box as it was.
void TFormPrintPreview::setZoom(int percent)
{
    m_zoom = qMax(0, percent);
    const int i = cbZoom->findData(m_zoom);
    // Changing the index calls setZoom again through the signal; that second call finds the index
    // already right, so the recursion ends there.
    if (i >= 0 && i != cbZoom->currentIndex())
        cbZoom->setCurrentIndex(i);
    render();
}

void TFormPrintPreview::render()
{
    const int n = pageCount();
    // The page is shown counting from 1, and a job without pages reads 0 / 0.
    lbPage->setText(QStringLiteral("第 %1 / %2 页").arg(n ? m_page + 1 : 0).arg(n));
    btFirst->setEnabled(m_page > 0);
    btPrior->setEnabled(m_page > 0);
    btNext->setEnabled(m_page + 1 < n);
    btLast->setEnabled(m_page + 1 < n);
    if (!n)
        return;
    double dpi;
    if (m_zoom > 0) {
        // 100% means 96 dots per inch, so 150% draws at 144.
        dpi = 96.0 * m_zoom / 100;
    } else {
        // The resolution is chosen so that the page fills the width. A viewport of 818 pixels
        // leaves 794, and an A4 page 210 mm wide is about 8.27 inches, which gives about 96 dpi.
        const int avail = qMax(200, m_scroll->viewport()->width() - 24);
        dpi = avail / (m_job.pageSizeMm().width() / 25.4);
    }
    const qreal ratio = devicePixelRatioF();
    // On a screen with ratio 2, a page at 96 dpi is drawn at 192 and then marked with that ratio,
    // so it keeps its size but gains detail.
    QImage img = m_job.renderPage(m_page, dpi * ratio);
    img.setDevicePixelRatio(ratio);
    m_image->setPixmap(QPixmap::fromImage(img));
    // The scroll area does not resize its widget by default, so the label needs its size set in
    // logical pixels.
    m_image->resize(img.size() / ratio);
}

void TFormPrintPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A fixed percentage does not depend on the window's size, so only the fitted page is drawn
    // again.
    if (m_zoom == 0) // after the layout has given the page area its new size
        QTimer::singleShot(0, this, &TFormPrintPreview::render);
}

// showPage limits the steps at both ends. Other keys go to QDialog, which handles Escape.
void TFormPrintPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        showPage(m_page + 1);
        return;
    case Qt::Key_PageUp:
        showPage(m_page - 1);
        return;
    case Qt::Key_Home:
        showPage(0);
        return;
    case Qt::Key_End:
        showPage(pageCount() - 1);
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TFormPrintPreview::btPrintClick()
{
    // While m_printer is null, printDocument asks for a printer. A cancelled or failed print
    // leaves the preview open for another try.
    if (printDocument(m_job, this, m_copies, true, m_printer, m_ui))
        accept();
}

void TFormPrintPreview::btPdfClick()
{
    QString path = fileChooser().saveFileName(this, QStringLiteral("另存为"), m_job.title() + QStringLiteral(".pdf"),
                                              QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // The dialog may return a name without the suffix: "a" becomes "a.pdf", while "a.PDF" is kept
    // as it is.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    try {
        m_job.writePdf(path, m_copies);
    } catch (const PrintError& e) {
        if (m_ui)
            m_ui->message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
    }
}

} // namespace lc::print
