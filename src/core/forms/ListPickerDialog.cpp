/*
 * Shows the rows of a record set in a modal grid and hands back the row numbers the user picked.
 * DialogListChooser::choose builds one ListPickerDialog per pick, runs it and turns anything but
 * OK into an empty optional. The dialog works on the caller's record set itself: typing in the
 * search edit filters that set, and the grid shows what is left. The button, a double click and
 * the keys caught by eventFilter all end in choose(), which fills m_chosen before it closes the
 * dialog.
 */
#include "core/forms/ListPickerDialog.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/GridLayouts.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace lc {

// The pick is copied, but its rows stay a plain pointer to the caller's set, which must outlive
// the dialog.
ListPickerDialog::ListPickerDialog(QWidget* owner, const ListPick& pick) : QDialog(owner), m_pick(pick)
{
    setWindowTitle(pick.caption);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("过滤："), this);
    m_search = new QLineEdit(this);
    // Set before textChanged is connected below, so the initial text does not run the search by
    // itself.
    m_search->setText(pick.searchText);
    filterLabel->setBuddy(m_search);
    top->addWidget(filterLabel);
    top->addWidget(m_search, 1);
    layout->addLayout(top);
    // Without fields to search the edit could find nothing, so it is hidden together with its
    // label.
    if (pick.searchFields.isEmpty()) {
        filterLabel->hide();
        m_search->hide();
    }

    m_grid = new DataGrid(this);
    m_grid->setRecordSet(pick.rows);
    QTableView* view = m_grid->view();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(pick.multiple ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
    layout->addWidget(m_grid, 1);

    auto* bottom = new QHBoxLayout;
    m_hint = new QLabel(pick.multiple ? QStringLiteral("双击.回车或+ =>选中  Ctrl/Shift+单击 =>多选  Esc=>退出")
                                      : QStringLiteral("双击.回车或+ =>选中  Esc=>退出"),
                        this);
    m_choose = new QPushButton(QStringLiteral("选中(&O)"), this);
    m_exit = new QPushButton(QStringLiteral("退出(&E)"), this);
    // A push button in a dialog is an auto-default button unless told otherwise, and Enter could
    // then press it. Here Enter belongs to eventFilter.
    m_choose->setAutoDefault(false);
    m_exit->setAutoDefault(false);
    bottom->addWidget(m_hint, 1);
    bottom->addWidget(m_choose);
    bottom->addWidget(m_exit);
    layout->addLayout(bottom);

    connect(m_choose, &QPushButton::clicked, this, [this] { choose(); });
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { choose(); });
    // Each change filters the record set anew and then selects a row again, so that Enter has
    // something to choose. A current row of -1 becomes row 0; with no rows left nothing is
    // selected.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_pick.rows)
            applyListSearch(*m_pick.rows, m_pick.searchFields, text);
        if (m_grid->view()->model()->rowCount() > 0)
            m_grid->view()->selectRow(std::max(0, m_pick.rows ? m_pick.rows->currentRow() : 0));
    });
    // Both controls that can hold the focus while the user searches or moves share the one filter
    // for Enter, "+" and the arrow keys.
    m_search->installEventFilter(this);
    view->installEventFilter(this);

    // The list opens on the set's current row.
    if (pick.rows && pick.rows->rowCount() > 0)
        view->selectRow(std::max(0, pick.rows->currentRow()));

    resize(720, 460);
    // isVisible() is still false here because the dialog has not been shown, so the test of
    // searchFields decides where the focus goes.
    if (m_search->isVisible() || !pick.searchFields.isEmpty())
        m_search->setFocus();
    else
        view->setFocus();
}

ListPickerDialog::~ListPickerDialog() = default;

// With several rows allowed the selection counts; otherwise, or when nothing is selected, the one
// current row does. The result is never empty when this returns true.
bool ListPickerDialog::choose()
{
    RecordSet* rows = m_pick.rows;
    if (rows == nullptr || rows->rowCount() == 0)
        return false;
    QList<int> chosen;
    if (m_pick.multiple) {
        for (const QModelIndex& i : m_grid->view()->selectionModel()->selectedRows())
            chosen << i.row();
        // The selection model does not promise list order: rows clicked as 5, 2, 3 are returned as
        // 2, 3, 5.
        std::sort(chosen.begin(), chosen.end());
    }
    if (chosen.isEmpty()) {
        // The grid's current row comes first, the record set's is the fallback; if both are
        // negative there is nothing to choose.
        const int row = m_grid->currentRow() >= 0 ? m_grid->currentRow() : rows->currentRow();
        if (row < 0)
            return false;
        chosen << row;
    }
    // Stored before accept(), because the caller reads chosenRows() as soon as exec() returns.
    m_chosen = chosen;
    accept();
    return true;
}

bool ListPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_search && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                                key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
        // Up and Down in the search edit move in the list.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
        // The view has this filter installed too, so the copy passes through here once more;
        // watched is then the view, and the key goes on to it.
        QApplication::sendEvent(m_grid->view(), &copy);
        return true;
    }
    // This holds for the search edit as well, so a "+" cannot be typed into the search text. The
    // key is used up even when choose() finds no row, and the dialog stays open.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Plus) {
        choose();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ListPickerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_pick.beep && !m_beeped) {
        // A dialog can be shown more than once; the flag keeps the beep to the first time.
        m_beeped = true;
        QApplication::beep();
    }
}

std::optional<QList<int>> DialogListChooser::choose(const PickerContext& ctx, const ListPick& pick)
{
    // Done before the dialog is built, so the grid is filled from a set that already has its
    // formats.
    if (pick.rows)
        applyPickerDecimalFormats(*pick.rows, ctx.db);
    ListPickerDialog dialog(ctx.owner, pick);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenRows();
}

void installPlainPickerWindows()
{
    // PickerWindows keeps only a pointer, so the chooser has to live as long as the program.
    static DialogListChooser chooser;
    PickerWindows& windows = PickerWindows::global();
    windows.listChooser = &chooser;
    if (!windows.inputText) {
        windows.inputText = [](const PickerContext& ctx, const InputTextRequest& req) {
            // A mode outside 0 to 2 falls back to 0, so a request with 5 opens the box in mode 0
            // and the cast gets a value in range.
            const int mode = req.mode >= 0 && req.mode <= 2 ? req.mode : 0;
            return runInputQuery(ctx.owner, req.caption, req.prompt, req.text, InputQueryDialog::Mode(mode));
        };
    }
}

} // namespace lc
