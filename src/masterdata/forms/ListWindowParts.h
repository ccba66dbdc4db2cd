#pragma once
// Pieces every master-data list window is built from: the tool bar of
// captioned commands, the record navigator under the grid and the table
// print of a list.

#include "core/forms/RecordNavigator.h"

#include <QToolBar>
#include <QWidget>

#include <functional>
#include <utility>

class QAction;
class QPushButton;

namespace lc {

class DataGrid;
class Interaction;
class RecordSet;

// A tool bar of text commands ("保存[&S]" ...). Each command is an action
// named after its handler's control (tbSave, tbExport ...), child of the
// window, so tests find it with findChild<QAction*>.
class ListToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit ListToolBar(QWidget* window);
    QAction* addCommand(const QString& objectName, const QString& caption, const std::function<void()>& handler);

private:
    QWidget* m_window;
};

// A pick list on a grid column: the cell is edited in a combo box of the
// given texts (typing is allowed; the list's rules judge what is typed).
void setPickList(DataGrid& grid, const QString& field, const QStringList& items);

// A look-up column over a code field: the cell shows the name of its code
// (the code itself when unknown) and is edited in a drop-down of the names
// (`dropDownRows` rows tall); the chosen row's code is handed to the set, a
// typed text as it stands (the list's rules look it up).
void setCodeNamePickList(DataGrid& grid, const QString& field, const QList<std::pair<QString, QString>>& codeNames,
                         int dropDownRows = 10);

// A numeric column edited in an up-down (spin) box with `decimals` places
// between `minimum` and `maximum`.
void setSpinColumn(DataGrid& grid, const QString& field, int decimals, double minimum, double maximum);

// The text an edit box shows for a field of a row: numbers with the field's
// display format (the set's decimals), anything else as the set holds it.
QString editBoxText(const RecordSet& set, int row, const QString& field);

// Prints the list's visible fields as a table titled `title`
// (print::printDataSetTable, shown in the preview window): `landscape`,
// paper size by its old number (8 = A3, 9 = A4). The one place the list
// windows print from.
void printRecordTable(RecordSet& rows, const QString& title, bool landscape, int paperSize, Interaction& ui,
                      QWidget* parent);

} // namespace lc
