#pragma once
// Typing into grid cells in window tests.

#include "core/forms/DataGrid.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QLineEdit>
#include <QTableView>

namespace lc::test {

// Opens the editor of the grid cell (row, field) and puts `text` into it as
// an input method would (QTest types ASCII keys only). Null when the cell
// opened no line editor (nor an up-down box).
inline QLineEdit* typeIntoEditor(DataGrid* grid, int row, const QString& field, const QString& text)
{
    const QModelIndex i = grid->view()->model()->index(row, grid->columnOf(field));
    if (!i.isValid())
        return nullptr;
    grid->view()->setCurrentIndex(i);
    grid->view()->edit(i);
    QWidget* widget = grid->view()->indexWidget(i);
    auto* editor = qobject_cast<QLineEdit*>(widget);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        editor = spin->findChild<QLineEdit*>(); // an up-down column's box
    if (editor) {
        editor->clear();
        editor->insert(text);
    }
    return editor;
}

// Types `text` into the cell and commits it, as a user leaving the cell.
inline void typeIntoCell(DataGrid* grid, int row, const QString& field, const QString& text)
{
    ASSERT_NE(typeIntoEditor(grid, row, field, text), nullptr) << field.toStdString();
    ASSERT_TRUE(grid->commitEditor());
}

// The child widget of that object name (a failure when there is none).
template <class T>
T* namedChild(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Triggers the window's action of that object name (a tool-bar command).
inline void trigger(QWidget* w, const char* action)
{
    auto* a = w->findChild<QAction*>(QLatin1String(action));
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
}

} // namespace lc::test
