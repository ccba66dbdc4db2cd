/*
 * Provides two small goods dialogs that read through the main connection of TFormDM. The check
 * dialog runs goodsDataCheckReport, which reports progress through a callback, and keeps the
 * result as plain text in the report area, from where printing takes it. The supplier dialog stays
 * empty until setGoods is called with a goods code, and then fills its two-column table.
 */
#include "masterdata/forms/GoodsCheckForms.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/db/DbError.h"
#include "masterdata/GoodsDataCheck.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc {

namespace {


// Adds a text command to the bar and returns the action for the caller to connect. The bar owns
// the action, and the name becomes its object name.
QAction* command(QToolBar* bar, const char* name, const QString& text)
{
    QAction* a = bar->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

// --- goods-data check ------------------------------------------------------------------------------

TFormCheckError::TFormCheckError(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_report(new QTextEdit)
    , m_progress(new QProgressBar)
{
    setObjectName(QStringLiteral("FormCheckError"));
    setWindowTitle(QStringLiteral("商品资料检测"));
    resize(640, 460);
    auto* bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(command(bar, "tbJC", QStringLiteral("检验[&J]")), &QAction::triggered, this, [this] { tbJCClick(); });
    connect(command(bar, "tbPrint", QStringLiteral("打印[&P]")), &QAction::triggered, this, [this] { tbPrintClick(); });
    connect(command(bar, "tbExit", QStringLiteral("退出[&E]")), &QAction::triggered, this, [this] { reject(); });
    m_report->setObjectName(QStringLiteral("RichEdit1"));
    m_report->setReadOnly(true);
    m_report->setLineWrapMode(QTextEdit::NoWrap);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // An idle bar needs a real range here, because QProgressBar shows a moving busy bar for 0 to
    // 0.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(m_report, 1);
    layout->addWidget(m_progress);
}

void TFormCheckError::tbJCClick()
{
    m_report->clear();
    // Override cursors form a stack, so the failure path and the normal path must each restore
    // once. Both do so before their message, which then appears with the normal pointer.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList lines;
    try {
        lines = goodsDataCheckReport(m_dm.main(), [this](int pos, int count) {
            // The lower bound of 1 keeps the range valid for a count of 0, giving 1 to 1. With a
            // count of 250, position 125 shows as about half. QProgressBar ignores a position
            // outside the range.
            m_progress->setRange(1, qMax(1, count));
            m_progress->setValue(pos);
        });
    } catch (const db::DbError& e) {
        QApplication::restoreOverrideCursor();
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Error);
        return;
    }
    m_report->setPlainText(lines.join(QLatin1Char('\n')));
    QApplication::restoreOverrideCursor();
    m_ui.message(kPromptCaption, QStringLiteral("检测完成！"), MsgIcon::Information);
}

QString TFormCheckError::reportText() const
{
    return m_report->toPlainText();
}

void TFormCheckError::tbPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument doc;
    // Printing takes what the report area holds now, so before a check has been run the page
    // carries the caption alone.
    doc.setPlainText(windowTitle() + QStringLiteral("\n\n") + reportText());
    doc.print(&printer);
}

// --- suppliers of a goods item ---------------------------------------------------------------------

TFormCX_GHS::TFormCX_GHS(TFormDM& dm, Interaction&, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_list(new QTableWidget(0, 2))
{
    setObjectName(QStringLiteral("FormCX_GHS"));
    setWindowTitle(QStringLiteral("供货商"));
    resize(480, 320);
    m_list->setObjectName(QStringLiteral("DBGrid1"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("供货商编码"), QStringLiteral("供货商名称")});
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->verticalHeader()->hide();
    // Room for 15 digits in the dialog's font: with digits 7 pixels wide, 105 pixels. The name
    // column takes the rest.
    m_list->setColumnWidth(0, 15 * fontMetrics().horizontalAdvance(QLatin1Char('0')));
    m_list->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
}

void TFormCX_GHS::setGoods(const QString& code, const QString& name)
{
    // The caption is built from the fixed text and not from the current title, so a second call
    // replaces the goods name instead of adding another.
    setWindowTitle(QStringLiteral("供货商") + QStringLiteral(" - ") + name);
    const QList<GoodsSupplier> suppliers = goodsSuppliers(m_dm.main(), code);
    // Fits the table to the new result: going from three suppliers to one drops the last two rows.
    // The table owns the items set below and deletes those they replace. An exception from the
    // query is left to the caller.
    m_list->setRowCount(int(suppliers.size()));
    for (int i = 0; i < suppliers.size(); ++i) {
        m_list->setItem(i, 0, new QTableWidgetItem(suppliers.at(i).code));
        m_list->setItem(i, 1, new QTableWidgetItem(suppliers.at(i).name));
    }
}

} // namespace lc
