#pragma once
// Typing into grid cells in window tests.

#include "core/forms/DataGrid.h"

#include <QLineEdit>
#include <QTableView>

namespace lc::test {

// Opens the editor of the grid cell (row, field) and puts `text` into it as
// an input method would (QTest types ASCII keys only). Null when the cell
// opened no line editor.
inline QLineEdit* typeIntoEditor(DataGrid* grid, int row, const QString& field, const QString& text)
{
    const QModelIndex i = grid->view()->model()->index(row, grid->columnOf(field));
    if (!i.isValid())
        return nullptr;
    grid->view()->setCurrentIndex(i);
    grid->view()->edit(i);
    auto* editor = qobject_cast<QLineEdit*>(grid->view()->indexWidget(i));
    if (editor) {
        editor->clear();
        editor->insert(text);
    }
    return editor;
}

} // namespace lc::test
