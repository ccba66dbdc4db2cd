/*
 * Edits a list of questions in a grid with the current entry's answer in a memo beside it. The
 * memo is not bound to the record set: showMemo() loads it and remembers the row id, and
 * takeMemo() writes the text back to that id. post() joins taking and saving, and runs before an
 * insert, a reload, a move to another row and closing. m_moving keeps the row-change handler from
 * running inside itself or during a reload.
 */
#include "shell/RjylForm.h"

#include "core/DataModule.h"
#include "core/HelpPages.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace lc::shell {

namespace {
}

TFormRjyl::TFormRjyl(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_set(new RecordSet(&ui, this))
{
    setObjectName(QStringLiteral("FormRjyl"));
    setWindowTitle(QStringLiteral("日积月累"));

    auto* bar = new QHBoxLayout;
    // The hint is the tooltip and also the key by which navigatorButton() finds the button, so the
    // connects below must use exactly the same text.
    const std::pair<const char*, const char*> hints[] = {
        {"|<", "首行"}, {"<", "上行"}, {">", "下行"}, {">|", "尾行"}, {"+", "插入"},
        {"-", "删除"},  {"▲", "编辑"}, {"✓", "保存"}, {"✗", "恢愎"}, {"↻", "刷新"}};
    for (const auto& [glyph, hint] : hints) {
        auto* b = new QPushButton(QString::fromUtf8(glyph), this);
        b->setToolTip(QString::fromUtf8(hint));
        b->setObjectName(QStringLiteral("nav_") + QString::fromUtf8(hint));
        b->setFixedWidth(36);
        b->setAutoDefault(false);
        bar->addWidget(b);
        m_navigator << b;
    }
    bar->addStretch();
    auto* exit = new QPushButton(QStringLiteral("退出(&E)"), this);
    exit->setObjectName(QStringLiteral("tbExit"));
    bar->addWidget(exit);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);

    DBGrid1 = new DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setRecordSet(m_set);
    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(DBGrid1);
    split->addWidget(DBMemo1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);

    connect(navigatorButton(QStringLiteral("首行")), &QPushButton::clicked, this, [this] { m_set->first(); });
    connect(navigatorButton(QStringLiteral("上行")), &QPushButton::clicked, this, [this] { m_set->prior(); });
    connect(navigatorButton(QStringLiteral("下行")), &QPushButton::clicked, this, [this] { m_set->next(); });
    connect(navigatorButton(QStringLiteral("尾行")), &QPushButton::clicked, this, [this] { m_set->last(); });
    connect(navigatorButton(QStringLiteral("插入")), &QPushButton::clicked, this, [this] {
        // Edits in hand are stored first; if that fails, no row is added.
        if (!post())
            return;
        const int row = m_set->appendRow();
        if (row >= 0)
            m_set->setCurrentRow(row);
        DBGrid1->view()->setFocus();
    });
    connect(navigatorButton(QStringLiteral("删除")), &QPushButton::clicked, this, [this] {
        const int row = m_set->currentRow();
        if (row < 0 || !m_ui.ask(kShortPromptCaption, QStringLiteral("删除当前记录吗？"), false, MsgIcon::Question))
            return;
        // The memo is detached from its row first, so that neither deleteRow() nor post() writes
        // its text back into the entry being removed.
        m_memoValid = false;
        m_set->deleteRow(row);
        post();
        showMemo();
    });
    connect(navigatorButton(QStringLiteral("编辑")), &QPushButton::clicked, this, [this] { DBMemo1->setFocus(); });
    connect(navigatorButton(QStringLiteral("保存")), &QPushButton::clicked, this, &TFormRjyl::post);
    connect(navigatorButton(QStringLiteral("恢愎")), &QPushButton::clicked, this, [this] {
        // takeMemo() is not called here: showMemo() puts the record's answer back over the typed
        // text.
        m_set->rejectChanges();
        showMemo();
    });
    connect(navigatorButton(QStringLiteral("刷新")), &QPushButton::clicked, this, &TFormRjyl::refresh);

    // Moving to another entry posts the one left.
    connect(m_set, &RecordSet::currentRowChanged, this, [this] {
        // The record set has already moved when this runs. The old entry is still found, because
        // post() goes by m_memoRowId and not by the current row.
        if (m_moving)
            return;
        m_moving = true;
        post();
        showMemo();
        m_moving = false;
    });
    refresh();
}

TFormRjyl::~TFormRjyl() = default;

QPushButton* TFormRjyl::navigatorButton(const QString& hint) const
{
    for (QPushButton* b : m_navigator)
        if (b->toolTip() == hint)
            return b;
    return nullptr;
}

// Looks the row up by id because indexes shift when rows are added or removed. Gives -1 when the
// memo belongs to no row or its row is gone.
int TFormRjyl::memoRow() const
{
    if (!m_memoValid)
        return -1;
    for (int i = 0; i < m_set->rowCount(); ++i)
        if (m_set->rowId(i) == m_memoRowId)
            return i;
    return -1;
}

void TFormRjyl::takeMemo()
{
    const int row = memoRow();
    if (row < 0)
        return;
    const QString text = DBMemo1->toPlainText();
    // An equal text is not written, so merely visiting an entry leaves no pending change.
    if (m_set->row(row).text(QStringLiteral("ANSWER")) != text)
        m_set->setValue(row, QStringLiteral("ANSWER"), text);
}

void TFormRjyl::showMemo()
{
    const int row = m_set->currentRow();
    // Validity has its own flag, so the id 0 set for an empty list is not taken for a row.
    m_memoValid = row >= 0;
    m_memoRowId = row >= 0 ? m_set->rowId(row) : 0;
    DBMemo1->setPlainText(row >= 0 ? m_set->row(row).text(QStringLiteral("ANSWER")) : QString());
    DBMemo1->setEnabled(row >= 0);
}

// True also when there was nothing to store, so callers can read false as a failed save.
bool TFormRjyl::post()
{
    takeMemo();
    if (!m_set->hasPendingChanges())
        return true;
    return m_set->save(true);
}

// On the first call the set is not open and there is nothing to post. Later a failed post stops
// the reload, which would otherwise replace the unsaved edits.
void TFormRjyl::refresh()
{
    if (m_set->isOpen() && !post())
        return;
    // Row changes during loading must not post the old memo into the new list; the memo is filled
    // once at the end instead.
    m_moving = true;
    try {
        openQuestionList(*m_set, m_dm.main());
    } catch (const std::exception& e) {
        m_ui.message(kShortPromptCaption, QStringLiteral("打开失败！原因：") + db::failureText(e),
                     MsgIcon::Warning);
    }
    m_moving = false;
    DBGrid1->view()->resizeColumnToContents(0);
    DBGrid1->view()->setColumnWidth(1, 360);
    showMemo();
}

// The result of post() is not looked at, so a failed save does not keep the window open.
void TFormRjyl::closeEvent(QCloseEvent* event)
{
    post();
    event->accept();
}

} // namespace lc::shell
