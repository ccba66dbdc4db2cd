/*
 * Supplies the cell editors, edit-box text, tool bar and table print that list windows share. Each
 * of the three setter functions finds a grid column by field name and puts a delegate on it; from
 * then on the view calls that delegate to create an editor, fill it from the model's edit text and
 * write the result back. The delegates write to the model only when the value differs from what it
 * holds, so opening and leaving a cell unchanged does not mark it as edited. The tool bar keeps
 * its exit command last, whatever order commands are added in.
 */
#include "masterdata/forms/ListWindowParts.h"

#include "core/Decimal.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "print/forms/PrintOutput.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QTableView>

namespace lc {

namespace {

// Offers fixed texts in an editable combo box. The list is only a suggestion: whatever the box
// reads on commit goes to the model untrimmed.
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

// Shows names for a column that stores codes. The rows are copied in when the delegate is built,
// so later changes to the code table do not reach it until a new delegate is set.
class CodeNameDelegate : public QStyledItemDelegate {
public:
    CodeNameDelegate(QList<std::pair<QString, QString>> rows, int dropDownRows, QObject* parent)
        : QStyledItemDelegate(parent), m_rows(std::move(rows)), m_dropDownRows(dropDownRows)
    {
    }

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        const QString code = value.toString();
        // Linear search on each paint of a cell; with duplicate codes the first row wins. A code
        // without a row falls through to the base class, which shows the code itself.
        for (const auto& [c, name] : m_rows) {
            if (c == code)
                return name.trimmed();
        }
        return QStyledItemDelegate::displayText(value, locale);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->setMaxVisibleItems(m_dropDownRows);
        // An empty first row with an empty code lets the user clear the field by picking it.
        box->addItem(QString(), QString());
        for (const auto& [code, name] : m_rows)
            box->addItem(name, code);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        // Looks up by code, not by name, so two rows with the same name still open on the right
        // one. An unknown code is put in the box as plain text.
        const int at = box->findData(index.data(Qt::EditRole).toString());
        if (at >= 0)
            box->setCurrentIndex(at);
        else
            box->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        const int at = box->currentIndex();
        // An editable box can keep its index on a row while its text has been changed, so the
        // row's code counts only if the texts still agree. With a row "Main" for code "01",
        // picking it gives "01"; if the box reads " 02 " while the index is still on "Main", the
        // result is "02".
        const QString value = at >= 0 && box->itemText(at) == box->currentText() ? box->itemData(at).toString()
                                                                                 : box->currentText().trimmed();
        if (value != index.data(Qt::EditRole).toString())
            model->setData(index, value, Qt::EditRole);
    }

private:
    QList<std::pair<QString, QString>> m_rows;
    int m_dropDownRows;
};

class SpinDelegate : public QStyledItemDelegate {
public:
    SpinDelegate(int decimals, double minimum, double maximum, QObject* parent)
        : QStyledItemDelegate(parent), m_decimals(decimals), m_minimum(minimum), m_maximum(maximum)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QDoubleSpinBox(parent);
        // Places come before the range because the box rounds its bounds to the places set at that
        // moment; the default of two would cut finer bounds.
        box->setDecimals(m_decimals);
        box->setRange(m_minimum, m_maximum);
        box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        box->setLocale(QLocale::c()); // the grid's edit text is "12.50"
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The box shows the stored value; it holds a double only as a widget.
        // The stored text may carry more places than the box shows ("80.0000"),
        // which the box's own parser refuses.
        auto* box = static_cast<QDoubleSpinBox*>(editor);
        // setValue rounds to the box's places and pulls a value outside the range to the nearer
        // bound: with 0 to 100, 120 opens as 100.
        box->setValue(QLocale::c().toDouble(index.data(Qt::EditRole).toString().trimmed()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* box = static_cast<QDoubleSpinBox*>(editor);
        // Typed text may not have been turned into a value yet when the view commits, so value()
        // is read only after this.
        box->interpretText();
        const QString text = QString::number(box->value(), 'f', m_decimals);
        // Only a changed value is written, compared exactly.
        const std::optional<Decimal> old = Decimal::tryParse(index.data(Qt::EditRole).toString());
        // A stored text that does not parse as a number counts as changed and is replaced.
        if (!old || *old != Decimal::fromString(text))
            model->setData(index, text, Qt::EditRole);
    }

private:
    int m_decimals;
    double m_minimum;
    double m_maximum;
};

} // namespace

void setCodeNamePickList(DataGrid& grid, const QString& field, const QList<std::pair<QString, QString>>& codeNames,
                         int dropDownRows)
{
    // A negative column means the grid does not have the field, and the call then does nothing.
    // The view does not take ownership of a delegate, so the grid is made its parent; replaced
    // delegates also live until the grid goes.
    const int column = grid.columnOf(field);
    if (column >= 0)
        grid.view()->setItemDelegateForColumn(column, new CodeNameDelegate(codeNames, dropDownRows, &grid));
}

void setSpinColumn(DataGrid& grid, const QString& field, int decimals, double minimum, double maximum)
{
    const int column = grid.columnOf(field);
    if (column >= 0)
        grid.view()->setItemDelegateForColumn(column, new SpinDelegate(decimals, minimum, maximum, &grid));
}

// An unknown field or a row outside 0 to rowCount() - 1 gives an empty text, so callers may pass
// the row of an empty selection.
QString editBoxText(const RecordSet& set, int row, const QString& field)
{
    const int index = set.fieldIndex(field);
    if (index < 0 || row < 0 || row >= set.rowCount())
        return {};
    const RecordRow r = set.row(row);
    return set.field(index).type == FieldType::Decimal ? r.displayText(index) : r.text(field);
}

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
    // The window is the context object, so the connection ends with it and a handler that captures
    // the window is not called after its destruction. The handler itself is copied into the
    // lambda.
    connect(action, &QAction::triggered, m_window, [handler] { handler(); });
    // "退出[&E]" stays the last command.
    QAction* exit = nullptr;
    // Looks for the exit command by object name. Once it is present, later commands go in front of
    // it in the order they are added; before that, they are simply appended.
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

// Passes the set straight on to the print module; ui plays no part, so nothing is asked or
// reported through it here.
void printRecordTable(RecordSet& rows, const QString& title, bool landscape, int paperSize, Interaction& ui,
                      QWidget* parent)
{
    Q_UNUSED(ui);
    print::printDataSetTable(title, {}, {}, 0, 1, landscape, paperSize, rows, parent);
}

} // namespace lc
