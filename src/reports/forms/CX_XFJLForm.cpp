/*
 * Builds the modal dialog that shows one partner's consumption record: a grid of bills, the lines
 * of the selected bill below it, and a label with two text boxes for the summaries. The record is
 * read once, in the constructor's initialiser list, and kept in m_record, so a grid row number
 * doubles as an index into m_record.rows. Bill lines are not kept; showLines queries them again
 * whenever the current cell changes. The install function puts the dialog behind a hook in the
 * bills code, so that code needs no knowledge of this class.
 */
#include "reports/forms/CX_XFJLForm.h"

#include "bills/forms/SalesWindowParts.h"
#include "core/DataModule.h"
#include "core/LoginState.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lc::reports {

namespace {

// Gives an empty text when show is false, so a figure that does not apply leaves its cell blank
// instead of showing a zero.
QString amount(const Decimal& d, bool show)
{
    return show ? d.rounded(2).toString(2) : QString();
}

QTableWidget* readOnlyGrid(QWidget* owner, const char* name, const QStringList& titles)
{
    auto* grid = new QTableWidget(owner);
    grid->setObjectName(QLatin1String(name));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setColumnCount(titles.size());
    grid->setHorizontalHeaderLabels(titles);
    // Row height follows the widget's font, with six pixels to spare.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

QPlainTextEdit* memo(QWidget* owner, const char* name)
{
    auto* m = new QPlainTextEdit(owner);
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(true);
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::TypeWriter);
    m->setFont(f);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for four line spacings plus the frame above and below: a spacing of 16 and a frame of 1
    // give 66 pixels. With the vertical bar switched off, a longer text shows no sign that it
    // continues.
    m->setFixedHeight(m->fontMetrics().lineSpacing() * 4 + 2 * m->frameWidth());
    return m;
}

} // namespace

TFormCX_XFJL::TFormCX_XFJL(TFormDM& dm, const QString& partnerCode, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_record(consumptionRecord(dm.main(), partnerCode, dm.state().serverToday))
{
    setObjectName(QStringLiteral("FormCX_XFJL"));
    setWindowTitle(QStringLiteral("客户消费记录"));
    DBGridEh1 = readOnlyGrid(this, "DBGridEh1",
                             {QStringLiteral("单据日期"), QStringLiteral("单据类型"), QStringLiteral("单据编号"),
                              QStringLiteral("消费情况\n总数量"), QStringLiteral("消费情况\n应结算"),
                              QStringLiteral("消费情况\n已结算"), QStringLiteral("消费情况\n未结算"),
                              QStringLiteral("积分情况\n本次积分"), QStringLiteral("积分情况\n兑现积分"),
                              QStringLiteral("充值情况\n充值金额"), QStringLiteral("充值情况\n消费金额"),
                              QStringLiteral("仓库(门店)"), QStringLiteral("经办人"), QStringLiteral("备注")});
    DBGridEh2 = readOnlyGrid(this, "DBGridEh2", consumptionLineTitles());

    DBGridEh1->setRowCount(m_record.rows.size());
    for (int r = 0; r < m_record.rows.size(); ++r) {
        const ConsumptionRow& row = m_record.rows[r];
        // The order must match the fourteen titles above. The quantity is filled only for rows of
        // sort 2 or 3; the other figures are shown for every row.
        const QStringList cells = {
            row.date.isNull() ? QString() : row.date.date().toString(QStringLiteral("yyyy-MM-dd")),
            row.kind,
            row.billNo,
            amount(row.quantity, row.sort == 2 || row.sort == 3),
            amount(row.amountDue, true),
            amount(row.settled, true),
            amount(row.unsettled, true),
            amount(row.pointsEarned, true),
            amount(row.pointsRedeemed, true),
            amount(row.topUp, true),
            amount(row.cardSpent, true),
            row.warehouse,
            row.handler,
            row.remark};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Columns 3 to 10 are the eight figures, from the quantity to the amount spent from
            // the card. Adding a column before them shifts this range.
            if (c >= 3 && c <= 10)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // An open bill is red across the whole row, since the test runs for each of its cells.
            if (row.open())
                item->setForeground(QBrush(Qt::red));
            DBGridEh1->setItem(r, c, item);
        }
    }
    DBGridEh1->resizeColumnsToContents();
    // Connected after the grid is filled and after DBGridEh2 exists, because showLines writes to
    // that grid.
    connect(DBGridEh1, &QTableWidget::currentCellChanged, this, [this](int row) { showLines(row); });

    lbLJXF = new QLabel(m_record.consumptionLine, this);
    lbLJXF->setObjectName(QStringLiteral("lbLJXF"));
    Memo1 = memo(this, "Memo1");
    Memo1->setPlainText(m_record.pointsLines.join(QLatin1Char('\n')));
    Memo2 = memo(this, "Memo2");
    Memo2->setPlainText(m_record.cardLines.join(QLatin1Char('\n')));

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(DBGridEh1);
    splitter->addWidget(DBGridEh2);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* panel = new QVBoxLayout;
    panel->addWidget(lbLJXF);
    auto* memos = new QHBoxLayout;
    memos->addWidget(Memo1);
    memos->addWidget(Memo2);
    panel->addLayout(memos);
    auto* root = new QVBoxLayout(this);
    root->addWidget(splitter, 1);
    root->addLayout(panel);
    resize(900, 560);
    DBGridEh1->setCurrentCell(0, 0); // the totals row: no lines
    // Called directly too: with an empty record setCurrentCell has no cell to select and raises no
    // signal.
    showLines(0);
}

void TFormCX_XFJL::showLines(int row)
{
    // Cleared before the range check, so the old bill's lines vanish even when no row is current,
    // which Qt reports as -1.
    DBGridEh2->setRowCount(0);
    if (row < 0 || row >= m_record.rows.size())
        return;
    const QList<QStringList> lines = consumptionBillLines(m_dm.main(), m_record.rows[row]);
    DBGridEh2->setRowCount(lines.size());
    for (int r = 0; r < lines.size(); ++r)
        for (int c = 0; c < lines[r].size(); ++c) {
            auto* item = new QTableWidgetItem(lines[r][c]);
            // Columns from index 6 on are aligned as figures; this depends on the column order of
            // consumptionLineTitles.
            if (c >= 6)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            DBGridEh2->setItem(r, c, item);
        }
    DBGridEh2->resizeColumnsToContents();
}

void installConsumptionRecordWindow()
{
    // The dialog lives on the stack and exec blocks until it is closed, so each call reads a fresh
    // record and nothing outlives it.
    bills::consumptionRecordWindow() = [](TFormDM& dm, Interaction&, const QString& partner, QWidget* parent) {
        TFormCX_XFJL form(dm, partner, parent);
        form.exec();
    };
}

} // namespace lc::reports
