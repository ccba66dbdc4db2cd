#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace lc {

class Interaction;

namespace print {

class PrintJob;

// The print preview: one page at a time at a chosen zoom, page navigation,
// printing and saving as PDF.
class TFormPrintPreview : public QDialog {
    Q_OBJECT
public:
    TFormPrintPreview(PrintJob& job, int copies, QWidget* parent = nullptr, Interaction* ui = nullptr);

    int currentPage() const { return m_page; } // 0-based
    int pageCount() const;
    void showPage(int page);
    // Zoom in percent; 0 fits the page width into the window.
    void setZoom(int percent);
    // Tests print to this printer instead of asking for one.
    void setPrinter(QPrinter* printer) { m_printer = printer; }

    QPushButton* btPrint = nullptr;
    QPushButton* btPdf = nullptr;
    QPushButton* btFirst = nullptr;
    QPushButton* btPrior = nullptr;
    QPushButton* btNext = nullptr;
    QPushButton* btLast = nullptr;
    QPushButton* btClose = nullptr;
    QComboBox* cbZoom = nullptr;
    QLabel* lbPage = nullptr;

public Q_SLOTS:
    void btPrintClick();
    void btPdfClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();

    PrintJob& m_job;
    int m_copies;
    Interaction* m_ui;
    QPrinter* m_printer = nullptr;
    int m_page = 0;
    int m_zoom = 0;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_image = nullptr;
};

} // namespace print
} // namespace lc
