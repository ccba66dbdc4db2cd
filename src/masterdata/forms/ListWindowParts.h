#pragma once
// Pieces every master-data list window is built from: the tool bar of
// captioned commands, the record navigator under the grid and the table
// print of a list.

#include "core/forms/RecordNavigator.h"

#include <QToolBar>
#include <QWidget>

#include <functional>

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

// Prints the list's visible fields as a table titled `title`
// (print::printDataSetTable, shown in the preview window): `landscape`,
// paper size by its old number (8 = A3, 9 = A4). The one place the list
// windows print from.
void printRecordTable(RecordSet& rows, const QString& title, bool landscape, int paperSize, Interaction& ui,
                      QWidget* parent);

} // namespace lc
