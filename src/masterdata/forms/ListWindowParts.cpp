#include "masterdata/forms/ListWindowParts.h"

#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "print/forms/PrintOutput.h"

#include <QAction>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTableView>

namespace lc {

namespace {

class PickListDelegate : public QStyledItemDelegate {
public:
    PickListDelegate(QStringList items, QObject* parent) : QStyledItemDelegate(parent), m_items(std::move(items)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(m_items);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        box->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        if (box->currentText() != index.data(Qt::EditRole).toString())
            model->setData(index, box->currentText(), Qt::EditRole);
    }

private:
    QStringList m_items;
};

} // namespace

void setPickList(DataGrid& grid, const QString& field, const QStringList& items)
{
    const int column = grid.columnOf(field);
    if (column >= 0)
        grid.view()->setItemDelegateForColumn(column, new PickListDelegate(items, &grid));
}

ListToolBar::ListToolBar(QWidget* window) : QToolBar(window), m_window(window)
{
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMovable(false);
    setFloatable(false);
    setStyleSheet(QStringLiteral("QToolBar { spacing: 4px; padding: 2px; } QToolButton { padding: 3px 10px; }"));
}

QAction* ListToolBar::addCommand(const QString& objectName, const QString& caption,
                                 const std::function<void()>& handler)
{
    auto* action = new QAction(caption, m_window);
    action->setObjectName(objectName);
    connect(action, &QAction::triggered, m_window, [handler] { handler(); });
    // "退出[&E]" stays the last command.
    QAction* exit = nullptr;
    for (QAction* a : actions()) {
        if (a->objectName() == QLatin1String("tbExit"))
            exit = a;
    }
    if (exit)
        insertAction(exit, action);
    else
        addAction(action);
    return action;
}

void printRecordTable(RecordSet& rows, const QString& title, bool landscape, int paperSize, Interaction& ui,
                      QWidget* parent)
{
    Q_UNUSED(ui);
    print::printDataSetTable(title, {}, {}, 0, 1, landscape, paperSize, rows, parent);
}

} // namespace lc
